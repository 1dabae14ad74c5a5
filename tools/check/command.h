// The checker's command line: plumewake-check [FILE], its usage and exit statuses.
#pragma once

#include <iostream>
#include <string>
#include <vector>

#include "tools/check/check.h"
#include "tools/check/console.h"

// Runs the checker with the arguments after the program's name (--all anywhere among them); the
// report goes to out, wrapped to the console's width, with colour blocks when out is a console
// that shows them and NO_COLOR is not set; a repair in a window of its own reads its question's
// answer from answers. Returns the exit status and, for a file checked, where reading stopped.
CheckResult runChecker(const std::vector<std::string>& arguments, const Console& console, std::ostream& out,
                       std::ostream& errors, std::istream& answers = std::cin);
