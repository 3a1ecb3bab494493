#pragma once

#include <string>

// The texts the reader shows, as the tests look for them.
namespace qel::reader_texts {

inline const std::string MenuTitle = "Q.E.L. Newsletter #1 -- 6/15/91";
inline const std::string PagingPrompt = "ESC to abort, Any key for Next Screen";
inline const std::string FinishPrompt = "File Finished -- Hit Any Key";
inline const std::string ErrorText = "Data File Not Found or Damaged";

}  // namespace qel::reader_texts
