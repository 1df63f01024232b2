/*
 * Reads and writes property strings. A property string is a run of records, each a name of ASCII
 * letters, one blank, then a value whose width the type the class declares for that name fixes.
 * Decoder walks the bytes once, from the front. SetProperties decodes the whole string before
 * applying any record, so a malformed string raises before the object is touched. The record
 * builders write the same layout.
 */
#include "platform/Properties.h"

#include "platform/Exceptions.h"
#include "platform/PropertyStore.h"
#include "platform/Strings.h"

namespace platform {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The caller must have checked that four bytes are left: bytes 00 00 01 02 give 258.
uint32_t ReadBigEndian32(std::string_view bytes, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

void AppendBigEndian32(String& out, uint32_t value) {
  out.push_back(static_cast<char>(value >> 24));
  out.push_back(static_cast<char>(value >> 16));
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value));
}

// The name is written as given; a name that is not all letters makes a record that Decoder
// rejects.
String Header(std::string_view name) {
  String record(name);
  record.push_back(' ');
  return record;
}

// Reads one property string; every error names the record, where it starts
// and, once known, the property.
class Decoder {
 public:
  Decoder(const ClassInfo& cls, std::string_view bytes) : cls_(cls), bytes_(bytes) {}

  // Empty bytes give no records. record_ counts from 1, and property_ is cleared so that an error
  // before the name is read does not name the previous record's property.
  std::vector<PropertyRecord> Run() {
    std::vector<PropertyRecord> records;
    while (at_ < bytes_.size()) {
      ++record_;
      recordStart_ = at_;
      property_.clear();
      records.push_back(ReadRecord());
    }
    return records;
  }

 private:
  PropertyRecord ReadRecord() {
    // For "Width " followed by 00 00 00 05, the name is "Width", the blank is at offset 5, and the
    // value starts at 6.
    std::size_t nameEnd = at_;
    while (nameEnd < bytes_.size() && IsAsciiLetter(bytes_[nameEnd])) ++nameEnd;
    property_ = String(bytes_.substr(at_, nameEnd - at_));
    if (property_.empty()) Fail("does not start with a name of letters");
    if (nameEnd == bytes_.size()) Fail("ends within the name");
    if (bytes_[nameEnd] != ' ') Fail("has a character other than a letter or the blank after the name");
    at_ = nameEnd + 1;

    // The record keeps the spelling it was written with, which may differ in case from the
    // declaration.
    const PropertyDeclaration* declaration = cls_.FindProperty(property_);
    if (!declaration) Fail(String("names a property that class ") + cls_.name + " does not declare");

    PropertyRecord record{property_, declaration, {}};
    switch (declaration->type) {
      case PropertyType::Int32:
        Need(4, "an Int32 value");
        // The bits are taken as signed: FF FF FF FF gives -1.
        record.value.value = static_cast<int32_t>(ReadBigEndian32(bytes_, at_));
        at_ += 4;
        break;
      case PropertyType::Boolean: {
        Need(1, "a Boolean value");
        unsigned char byte = static_cast<unsigned char>(bytes_[at_]);
        if (byte > 1) Fail("has a Boolean value that is neither 0 nor 1 (" + std::to_string(byte) + ")");
        record.value.value = byte == 1;
        at_ += 1;
        break;
      }
      case PropertyType::Color: {
        Need(3, "a Color value");
        auto byte = [&](std::size_t i) { return static_cast<uint8_t>(bytes_[at_ + i]); };
        record.value.value = Color{byte(0), byte(1), byte(2)};
        at_ += 3;
        break;
      }
      case PropertyType::String: {
        Need(4, "a String count");
        uint32_t count = ReadBigEndian32(bytes_, at_);
        at_ += 4;
        // Compared with what is left, so a huge count neither overflows nor
        // reads past the end.
        if (count > bytes_.size() - at_)
          Fail("has a String count of " + std::to_string(count) + " bytes but only " +
               std::to_string(bytes_.size() - at_) + " are left");
        record.value.value = String(bytes_.substr(at_, count));
        at_ += count;
        break;
      }
    }
    return record;
  }

  void Need(std::size_t width, const char* what) const {
    // at_ never passes the end, so this subtraction cannot wrap.
    if (bytes_.size() - at_ < width)
      Fail(String("is cut short: ") + what + " needs " + std::to_string(width) + " bytes, " +
           std::to_string(bytes_.size() - at_) + " are left");
  }

  // Always throws, so no record after a bad one is read and Run returns no partial list.
  [[noreturn]] void Fail(const String& problem) const {
    String message = "property string for " + String(cls_.name) + ": record " + std::to_string(record_) +
                     " at offset " + std::to_string(recordStart_);
    if (!property_.empty()) message += " (property \"" + property_ + "\")";
    throw UnsupportedFormatException(message + " " + problem);
  }

  const ClassInfo& cls_;
  std::string_view bytes_;
  std::size_t at_ = 0;
  std::size_t record_ = 0;
  std::size_t recordStart_ = 0;
  String property_;
};

}  // namespace

std::vector<PropertyRecord> DecodeProperties(const ClassInfo& cls, std::string_view bytes) {
  return Decoder(cls, bytes).Run();
}

void SetProperties(Object& object, std::string_view bytes) {
  const std::vector<PropertyRecord> records = DecodeProperties(object.Class(), bytes);
  auto* store = dynamic_cast<PropertyStore*>(&object);
  // Records are applied in string order, the store first and then the setter, so a property named
  // twice ends with its later value.
  for (const PropertyRecord& record : records) {
    if (store) store->StoreProperty(record.declaration->name, record.value);
    if (record.declaration->set) record.declaration->set(object, record.value);
  }
}

String Int32Record(std::string_view name, int32_t value) {
  String record = Header(name);
  // A negative value is written as its two's complement bits: -1 becomes FF FF FF FF, which
  // Decoder reads back as -1.
  AppendBigEndian32(record, static_cast<uint32_t>(value));
  return record;
}

String BooleanRecord(std::string_view name, bool value) {
  String record = Header(name);
  record.push_back(value ? '\1' : '\0');
  return record;
}

String ColorRecord(std::string_view name, Color value) {
  String record = Header(name);
  record.push_back(static_cast<char>(value.red));
  record.push_back(static_cast<char>(value.green));
  record.push_back(static_cast<char>(value.blue));
  return record;
}

String StringRecord(std::string_view name, std::string_view value) {
  String record = Header(name);
  // The count is the size cut to 32 bits.
  AppendBigEndian32(record, static_cast<uint32_t>(value.size()));
  record.append(value);
  return record;
}

}  // namespace platform
