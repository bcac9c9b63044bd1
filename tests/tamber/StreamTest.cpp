#include <gtest/gtest.h>

#include "tamber/Stream.h"

namespace {

TEST(StreamTest, StringReaderDeliversItsOwnCopyInChunksThenEnds) {
  std::string text = "0123456789";
  Tamber::Ref<Tamber::Reader> reader;
  Tamber::CreateStringReader(text, reader);
  text = "changed";
  char buffer[4];
  std::string read;
  for (size_t count; (count = reader->Read(buffer, sizeof buffer)) != 0;) read.append(buffer, count);
  EXPECT_EQ("0123456789", read);
  EXPECT_EQ(0u, reader->Read(buffer, sizeof buffer));
}

TEST(StreamTest, StringWriterCollectsBinaryText) {
  Tamber::Ref<Tamber::StringWriter> writer;
  Tamber::CreateStringWriter(writer);
  writer->Write("ab");
  writer->Write(std::string("\0c", 2));
  writer->Write("xyz", 0);
  EXPECT_EQ(std::string("ab\0c", 4), writer->GetString());
}

}  // namespace
