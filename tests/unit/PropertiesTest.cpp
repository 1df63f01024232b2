/*
 * Tests the binary property records that are read into objects. It covers the record builders,
 * DecodeProperties, which matches each record to a declaration found along a ClassInfo superclass
 * chain, and SetProperties, which decodes the input, stores each value under its declared name and
 * calls that declaration's setter in record order. A small test class family logs every setter
 * call, so the order and repeats of calls can be compared. Damaged input must raise
 * UnsupportedFormatException before any setter runs or any value is stored.
 */
#include "platform/Properties.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "platform/PropertyStore.h"

namespace {

using namespace platform;
using namespace std::string_literals;

// A small class family: Gadget declares three properties and inherits
// Visible from its base; every setter but Tint's logs its call.
class Gadget : public Object, public PropertyStore {
  PLATFORM_CLASS(Gadget)
 public:
  std::vector<std::string> calls;
};

// The cast holds because only Gadget objects reach a logging setter; BareGadget's test sets Tint
// alone, whose setter is null.
void Log(Object& object, const std::string& what) { static_cast<Gadget&>(object).calls.push_back(what); }

// A function-local static, so the address that Gadget's table keeps as its superclass stays valid;
// nullptr ends the chain.
const ClassInfo& GadgetBase() {
  static const ClassInfo info{
      "GadgetBase",
      nullptr,
      {{"Visible", PropertyType::Boolean,
        [](Object& o, const PropertyValue& v) { Log(o, v.AsBoolean() ? "Visible=true" : "Visible=false"); }}},
      {}};
  return info;
}

const ClassInfo& Gadget::StaticClass() {
  static const ClassInfo info{
      "Gadget",
      &GadgetBase(),
      {
          {"Width", PropertyType::Int32,
           [](Object& o, const PropertyValue& v) { Log(o, "Width=" + std::to_string(v.AsInt32())); }},
          {"Tint", PropertyType::Color, nullptr},
          {"Caption", PropertyType::String, [](Object& o, const PropertyValue& v) { Log(o, "Caption=" + v.AsString()); }},
      },
      {}};
  return info;
}

// Same declarations, but keeps no stored properties.
class BareGadget : public Object {
  PLATFORM_CLASS(BareGadget)
};
const ClassInfo& BareGadget::StaticClass() { return Gadget::StaticClass(); }

// The s suffix keeps every byte past the embedded zero, where a plain literal would end. The
// blank, the zero and the high bytes check that string values are taken by count, not by content.
const std::string kCaption = "a b\0c \xc3\xa9"s;

// Four records, one per type, and their lengths.
const std::vector<std::string>& ValidRecords() {
  // Names are written in other cases than declared, so matching must ignore case and must look
  // through the superclass to find Visible.
  static const std::vector<std::string> records = {
      Int32Record("Width", -2),
      BooleanRecord("visible", true),
      ColorRecord("Tint", Color{1, 2, 255}),
      StringRecord("CAPTION", kCaption),
  };
  return records;
}

std::string Valid() {
  std::string all;
  for (const auto& record : ValidRecords()) all += record;
  return all;
}

// A record is its name, one blank, then the value. Int32 is four bytes, most significant first (-2
// gives ff ff ff fe). Boolean is one byte, 0 or 1, and Color is three bytes. String is a four-byte
// count followed by the bytes.
TEST(PropertiesTest, RecordsHaveTheStoredLayout) {
  EXPECT_EQ(Int32Record("W", 0x01020304), "W \x01\x02\x03\x04"s);
  EXPECT_EQ(Int32Record("W", -2), "W \xff\xff\xff\xfe"s);
  EXPECT_EQ(BooleanRecord("B", true), "B \x01"s);
  EXPECT_EQ(BooleanRecord("B", false), "B \0"s);
  EXPECT_EQ(ColorRecord("C", Color{0x10, 0x20, 0x30}), "C \x10\x20\x30"s);
  EXPECT_EQ(StringRecord("S", "hi"), "S \0\0\0\x02hi"s);
  EXPECT_EQ(StringRecord("S", ""), "S \0\0\0\0"s);
}

TEST(PropertiesTest, DecodesEveryTypeAgainstTheClass) {
  std::string bytes = Valid() + Int32Record("Width", std::numeric_limits<int32_t>::min());
  auto records = DecodeProperties(Gadget::StaticClass(), bytes);
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].name, "Width");
  EXPECT_EQ(records[0].value, PropertyValue{int32_t{-2}});
  EXPECT_EQ(records[1].name, "visible") << "the name as written";
  EXPECT_STREQ(records[1].declaration->name, "Visible") << "found in the superclass, case ignored";
  EXPECT_EQ(records[1].value, PropertyValue{true});
  EXPECT_EQ(records[2].value, PropertyValue{(Color{1, 2, 255})});
  EXPECT_EQ(records[3].value, PropertyValue{kCaption});
  EXPECT_EQ(records[4].value.AsInt32(), std::numeric_limits<int32_t>::min());
  EXPECT_TRUE(DecodeProperties(Gadget::StaticClass(), "").empty());
}

// Setters run in record order, repeats included, and Tint is stored though no setter is called.
// Values are stored under the declared spelling, so looking up the written CAPTION finds nothing.
TEST(PropertiesTest, SetPropertiesStoresAndCallsSettersInOrder) {
  Gadget gadget;
  SetProperties(gadget, Valid() + BooleanRecord("Visible", false) + Int32Record("width", 7));
  EXPECT_EQ(gadget.calls, (std::vector<std::string>{"Width=-2", "Visible=true", "Caption=" + kCaption, "Visible=false",
                                                    "Width=7"}));
  ASSERT_NE(gadget.StoredProperty("Width"), nullptr) << "stored under the declared name";
  EXPECT_EQ(gadget.StoredProperty("Width")->AsInt32(), 7) << "the last record wins";
  EXPECT_EQ(gadget.StoredProperty("Visible")->AsBoolean(), false);
  ASSERT_NE(gadget.StoredProperty("Tint"), nullptr) << "stored even without a setter";
  EXPECT_EQ(gadget.StoredProperty("Tint")->AsColor(), (Color{1, 2, 255}));
  EXPECT_EQ(gadget.StoredProperty("Caption")->AsString(), kCaption);
  EXPECT_EQ(gadget.StoredProperty("CAPTION"), nullptr);
}

TEST(PropertiesTest, SetPropertiesWorksWithoutAStore) {
  BareGadget bare;
  EXPECT_NO_THROW(SetProperties(bare, ColorRecord("Tint", Color{})));
}

// A fresh Gadget each time; an empty log and no stored Width show that the whole input is checked
// before any of it is applied.
void ExpectRejected(const std::string& bytes, const std::string& label) {
  // An exact-size heap copy, so a read past the end is one a sanitizer sees.
  const std::vector<char> exact(bytes.begin(), bytes.end());
  Gadget gadget;
  EXPECT_THROW(SetProperties(gadget, std::string_view(exact.data(), exact.size())), UnsupportedFormatException)
      << label;
  EXPECT_TRUE(gadget.calls.empty()) << label << ": a damaged string sets nothing";
  EXPECT_EQ(gadget.StoredProperty("Width"), nullptr) << label << ": a damaged string stores nothing";
}

// Lengths 0 and each record's end are whole-record prefixes and are valid; every other length
// below the full size must fail. Width's record is 5 name bytes, a blank and 4 value bytes, so 10
// is a boundary and 9 is not.
TEST(PropertiesTest, EveryTruncationIsRejected) {
  const std::string valid = Valid();
  std::set<std::size_t> boundaries{0};
  std::size_t end = 0;
  for (const auto& record : ValidRecords()) boundaries.insert(end += record.size());
  for (std::size_t length = 1; length < valid.size(); ++length)
    if (!boundaries.contains(length)) ExpectRejected(valid.substr(0, length), "cut at " + std::to_string(length));
}

TEST(PropertiesTest, DamagedRecordsAreRejected) {
  const std::string first = Int32Record("Width", 1);
  struct Case {
    std::string label, record;
  };
  const Case cases[] = {
      {"undeclared name", Int32Record("Height", 1)},
      {"name without blank", "Width\x00\x00\x00\x01"s},
      {"empty name", " \x00\x00\x00\x01"s},
      {"digit in name", "W1dth \x00\x00\x00\x01"s},
      {"non-ASCII name", "W\xc3\xa9 \x01"s},
      {"Boolean neither 0 nor 1", "Visible \x02"s},
      {"count 0xFFFFFFFF", "Caption \xff\xff\xff\xff" "abc"s},
      {"count 0x80000000", "Caption \x80\x00\x00\x00" "abc"s},
      {"count one past the end", "Caption \x00\x00\x00\x04" "abc"s},
  };
  for (const Case& c : cases) {
    ExpectRejected(c.record, c.label);
    ExpectRejected(first + c.record, c.label + " after a valid record");
  }
}

TEST(PropertiesTest, ErrorsNameTheRecordAndProperty) {
  // The first record takes 5 + 1 + 4 = 10 bytes, so the undeclared Height record is record 2 and
  // starts at offset 10.
  const std::string bytes = Int32Record("Width", 1) + Int32Record("Height", 1);
  try {
    DecodeProperties(Gadget::StaticClass(), bytes);
    FAIL() << "no exception";
  } catch (const UnsupportedFormatException& e) {
    std::string message = e.what();
    EXPECT_NE(message.find("Height"), std::string::npos) << message;
    EXPECT_NE(message.find("record 2"), std::string::npos) << message;
    EXPECT_NE(message.find("offset 10"), std::string::npos) << message;
  }
}

}  // namespace
