#pragma once

#include <gtest/gtest.h>

#include "news/news_file.h"
#include "press/issue/headless.h"
#include "reader/reader.h"

namespace qel::press_test {

// The reader's own verdict on a data file: true when the real Reader,
// taken through every article, never reached its error screen.
inline bool ReaderShowsEveryArticle(NewsStore& store) {
  const int status = WalkEveryArticle(store);
  EXPECT_TRUE(status == ExitQuit || status == ExitDamaged) << "status " << status;
  return status == ExitQuit;
}

}  // namespace qel::press_test
