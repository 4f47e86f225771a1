// What this build of the tools has, as --version of velk-serve and
// velk-doctor lists it under the version line: whether velk-serve signs
// read receipts, what writes its metrics, the oldest glibc its files need
// and the architecture. An administrator sees what an artifact can do
// without its build logs; the release checks compare it with the trees
// the tests built.
#ifndef VELK_TOOLS_BUILD_FEATURES_HPP
#define VELK_TOOLS_BUILD_FEATURES_HPP

namespace velk::tools {

// "receipts: yes\nmetrics: ...\nglibc floor: ...\narchitecture: ...", one
// "name: value" line each, without a final newline.
const char *build_features();

} // namespace velk::tools

#endif
