#pragma once

// The shared fixtures, under the names the end-to-end tests use.
#include "fixtures.h"

namespace qel::e2e {

using fixtures::BuildIssue;
using fixtures::FixtureArticle;
using fixtures::NumberedLines;

}  // namespace qel::e2e
