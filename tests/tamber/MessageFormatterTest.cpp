#include <gtest/gtest.h>

#include "tamber/MessageFormatter.h"

namespace {

using namespace Tamber::MessageFormatter;

TEST(MessageFormatterTest, SubstitutesEachPlaceholderOnceAndNothingElse) {
  struct Row {
    const char* name;
    std::string expected;
    std::string actual;
  };
  const Row rows[] = {
      {"any order", "b then a", ASPrint("%2 then %1", "a", "b")},
      {"nine arguments", "123456789", ASPrint("%1%2%3%4%5%6%7%8%9", 1, 2, 3, 4, 5, 6, 7, 8, 9)},
      {"no placeholder", "no placeholders", ASPrint("no placeholders")},
      {"repeated placeholder", "x-x-x", ASPrint("%1-%1-%1", "x")},
      {"placeholders without argument", "a %2 %3", ASPrint("%1 %2 %3", "a")},
      {"percent signs that are no placeholder", "%0 %a 100% %", ASPrint("%0 %a 100% %")},
      {"double percent before a placeholder", "%%1 a", ASPrint("%%1 %1", "a")},
      {"argument text is not rescanned", "%2 b", ASPrint("%1 %2", "%2", "b")},
      {"every argument kind", "text -1 2 -3 4 ",
       ASPrint("%1 %2 %3 %4 %5 %6", std::string("text"), -1, 2u, -3L, 4UL, static_cast<const char*>(nullptr))},
      {"extreme integers", "-9223372036854775808 18446744073709551615",
       ASPrint("%1 %2", -9223372036854775807LL - 1, 18446744073709551615ULL)},
      {"booleans", "true/false", ASPrint("%1/%2", BoolPrintFormatter(true), BoolPrintFormatter(false))},
      {"dates", "at 2009-03-05T07:08:09.004Z",
       ASPrint("at %1", DatePrintFormatter(Tamber::System::DateTime("2009-03-05T07:08:09.004Z")))},
      {"null format", "", ASPrintArray(nullptr, nullptr, 0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.expected, row.actual);
  }
}

}  // namespace
