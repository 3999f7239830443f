// The DOS attributes stored beside a file: the values Samba and NTFS keep, and what
// reading them costs.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host/files/StoredAttributes.h"
#include "tests/support/StoredAttributes.h"
#include "tests/support/TempDir.h"

namespace korvan::host {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(StoredAttributes, NtfsKeepsItsAttributesAsABigEndianNumber) {
  // The attribute's name lies in the system namespace, which only NTFS drivers offer.
  const std::vector<std::uint8_t> hiddenArchive = {0x00, 0x00, 0x00, 0x22};
  EXPECT_EQ(DecodeNtfsAttrib(hiddenArchive), std::optional<std::uint32_t>(0x22));
  const std::vector<std::uint8_t> high = {0x12, 0x34, 0x00, 0x07};
  EXPECT_EQ(DecodeNtfsAttrib(high), std::optional<std::uint32_t>(0x12340007));
  const std::vector<std::uint8_t> shortValue = {0x00, 0x02};
  EXPECT_EQ(DecodeNtfsAttrib(shortValue), std::nullopt);
  EXPECT_EQ(DecodeNtfsAttrib({}), std::nullopt);
}

TEST(StoredAttributes, SambaKeepsThemInHexadecimalOrInItsBinaryEncoding) {
  EXPECT_EQ(DecodeDosAttrib(Bytes("0x2")), std::optional<std::uint32_t>(2));
  EXPECT_EQ(DecodeDosAttrib(Bytes(std::string_view("0x20\0junk", 9))),
            std::optional<std::uint32_t>(0x20));
  EXPECT_EQ(DecodeDosAttrib(Bytes("0xffffffff")), std::optional<std::uint32_t>(0xFFFFFFFF));
  EXPECT_EQ(DecodeDosAttrib(Bytes("0x100000000")), std::nullopt);
  EXPECT_EQ(DecodeDosAttrib(Bytes("0x")), std::nullopt);
  EXPECT_EQ(DecodeDosAttrib(Bytes("2")), std::nullopt);  // no "0x": binary, and too short
  EXPECT_EQ(DecodeDosAttrib(test::SambaBinaryValue(0x06)), std::optional<std::uint32_t>(6));
  std::vector<std::uint8_t> wide = test::SambaBinaryValue(0x02, 4);
  wide[13] = 0x01;  // the attributes are 32 bits wide
  EXPECT_EQ(DecodeDosAttrib(wide), std::optional<std::uint32_t>(0x0102));
  std::vector<std::uint8_t> version = test::SambaBinaryValue(0x02);
  version[3] = 0x01;  // version 0105h
  EXPECT_EQ(DecodeDosAttrib(version), std::nullopt);
}

TEST(StoredAttributes, AFileSystemWithoutAKindIsNotAskedForItAgain) {
  test::TempDir dir;
  const std::filesystem::path plain = dir.Write("PLAIN.ZIP", "");
  const std::filesystem::path hidden = dir.Write("HIDDEN.ZIP", "");
  test::StoreHexAttributes(hidden, test::kStoredHidden);
  struct stat status {};
  ASSERT_EQ(::stat(plain.c_str(), &status), 0);
  const auto device = static_cast<std::uint64_t>(status.st_dev);
  StoredAttributes stored;
  EXPECT_EQ(stored.Read(plain.string(), device), 0);
  // Samba's attribute is missing, and this file system, one of Linux's own, keeps no
  // NTFS attributes at all: they are not even asked after once.
  EXPECT_EQ(stored.reads(), 1u);
  EXPECT_EQ(stored.Read(plain.string(), device), 0);
  EXPECT_EQ(stored.reads(), 2u);
  EXPECT_EQ(stored.Read(hidden.string(), device), test::kStoredHidden);
  EXPECT_EQ(stored.reads(), 3u);
  // A file that is gone has no stored attributes.
  EXPECT_EQ(stored.Read((dir / "GONE.ZIP").string(), device), 0);
}

}  // namespace
}  // namespace korvan::host
