// SQL text as the embedded engine is given it.
#pragma once

#include <string>
#include <string_view>

namespace menvaro {

// `sql` with the text comparison of SQL Server, where trailing blanks do not
// count ('2' = '2 '), for the literals that need it: every text literal
// ending in a blank that a comparison operator (=, ==, <>, !=, <, <=, >, >=)
// meets gets SQLite's RTRIM collation, unless a COLLATE follows it already.
// A char value read back padded to its width therefore finds the unpadded
// value the file holds, and the padded one. Every other statement stays as
// it is, and so does its plan: literals without trailing blanks, literals
// elsewhere (LIKE, IN, BETWEEN, the select list), quoted names and
// comments; comparisons of two columns compare their bytes.
std::string WithServerTextComparison(std::string_view sql);

}  // namespace menvaro
