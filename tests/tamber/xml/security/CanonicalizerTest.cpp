/*
 * Checks that each algorithm URI given to CreateCanonicalizer selects its canonical form, and that
 * any other URI is refused. The document declares u on the outer r but never uses it inside i, and
 * it holds a comment. The inclusive forms therefore carry xmlns:u and the exclusive ones drop it,
 * while only the WithComments names keep the comment. A refused name throws
 * InvalidArgumentException and leaves the Ref empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "tamber/TableSupport.h"
#include "tamber/xml/XmlTestSupport.h"
#include "tamber/xml/security/Canonicalizer.h"

namespace Tamber::Xml::Security {
namespace {

using TamberTest::operator<<;

const std::string kInclusive = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
const std::string kExclusive = "http://www.w3.org/2001/10/xml-exc-c14n#";

// Runs one canonicalisation into a string writer and returns what was written; a refused algorithm
// surfaces as the exception from CreateCanonicalizer.
std::string Canonicalize(const std::string& algorithm, const ElementNode* element) {
  Ref<Canonicalizer> canonicalizer;
  CreateCanonicalizer(algorithm, canonicalizer);
  Ref<StringWriter> writer;
  CreateStringWriter(writer);
  canonicalizer->Canonicalize(element, writer.get());
  return writer->GetString();
}

// The bytes themselves are checked against libxml2 by CanonicalWriterTest; here, that each name
// selects its form: an unused namespace from above (inclusive only) and a comment.
const std::string kInclusiveForm = "<a:i xmlns:a=\"urn:a\" xmlns:u=\"urn:u\">";
const std::string kExclusiveForm = "<a:i xmlns:a=\"urn:a\">";

struct Form {
  const char* name;
  std::string algorithm;
  std::string expected;  // less the end, "<b></b></a:i>"
};

class SubtreeFormTest : public testing::TestWithParam<Form> {};

TEST_P(SubtreeFormTest, WritesTheFormTheAlgorithmNames) {
  Ref<Document> document = XmlTest::Parse("<r xmlns:u=\"urn:u\"><a:i xmlns:a=\"urn:a\"><!--c--><b/></a:i></r>");
  // Every row ends the same way because the canonical form writes the empty b as a start and an
  // end tag.
  EXPECT_EQ(GetParam().expected + "<b></b></a:i>",
            Canonicalize(GetParam().algorithm, document->GetRootElement()->FindChildElementByLocalName("i")));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SubtreeFormTest,
    testing::Values(Form{"inclusive", kInclusive, kInclusiveForm},
                    Form{"inclusive named with a final hash", kInclusive + "#", kInclusiveForm},
                    Form{"inclusive with comments", kInclusive + "#WithComments", kInclusiveForm + "<!--c-->"},
                    Form{"exclusive", kExclusive, kExclusiveForm},
                    Form{"exclusive with comments", kExclusive + "WithComments", kExclusiveForm + "<!--c-->"}),
    TamberTest::RowName());

TEST(CanonicalizerTest, RefusesOtherAlgorithms) {
  // Refused: C14N 1.1, the exclusive URI without its final '#', the inclusive URI with "##", and
  // the empty string.
  for (const std::string uri : {"http://www.w3.org/2006/12/xml-c14n11", "http://www.w3.org/2001/10/xml-exc-c14n",
                                "http://www.w3.org/TR/2001/REC-xml-c14n-20010315##", ""}) {
    Ref<Canonicalizer> canonicalizer;
    EXPECT_EQ("Invalid argument : Unsupported canonicalization algorithm \"" + uri + "\"",
              TamberTest::MessageOf<InvalidArgumentException>([&] { CreateCanonicalizer(uri, canonicalizer); }));
    // A refusal leaves the output Ref empty rather than half set.
    EXPECT_FALSE(canonicalizer);
  }
}

}  // namespace
}  // namespace Tamber::Xml::Security
