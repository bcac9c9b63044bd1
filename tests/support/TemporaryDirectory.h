#ifndef TESTS_SUPPORT_TEMPORARYDIRECTORY_H
#define TESTS_SUPPORT_TEMPORARYDIRECTORY_H

// The command-line tool's temporary directory, which the tests share.

#include "tools/cli/TemporaryDirectory.h"

namespace TestSupport {

using Cli::TemporaryDirectory;

}  // namespace TestSupport

#endif
