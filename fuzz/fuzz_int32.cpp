// The two integer parsers against references written from their rules.
//
// Settings file: leading blanks, then either a decimal with at most one sign
// in the signed 32-bit range, or, without a sign, one to eight hexadecimal
// digits after "$", "x", "X", "0x" or "0X" taken as a 32-bit pattern; nothing
// may follow. vizo-frame's options: the whole text a decimal with an optional
// sign, in range.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/frame/Options.h"
#include "forms/IniFile.h"

namespace {

[[noreturn]] void Fault(const char* what, std::string_view text) {
  std::fprintf(stderr, "integer parse fault: %s for \"", what);
  for (unsigned char c : text) std::fprintf(stderr, c >= 32 && c < 127 && c != '"' ? "%c" : "\\x%02x", c);
  std::fprintf(stderr, "\"\n");
  std::abort();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Sign and digits only, compared as digit strings against the limits, so no
// arithmetic can overflow.
std::optional<int32_t> DecimalReference(std::string_view t) {
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  for (char c : t)
    if (!IsDigit(c)) return std::nullopt;
  while (t.size() > 1 && t[0] == '0') t.remove_prefix(1);
  const std::string_view limit = negative ? "2147483648" : "2147483647";
  if (t.size() > limit.size() || (t.size() == limit.size() && t > limit)) return std::nullopt;
  int64_t v = 0;
  for (char c : t) v = v * 10 + (c - '0');
  return static_cast<int32_t>(negative ? -v : v);
}

std::optional<int32_t> HexReference(std::string_view digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t bits = 0;
  for (char c : digits) {
    const char* const table = "0123456789abcdef";
    const char lower = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
    const char* at = nullptr;
    for (const char* p = table; *p; ++p)
      if (*p == lower) at = p;
    if (!at) return std::nullopt;
    bits = bits * 16 + static_cast<uint32_t>(at - table);
  }
  return static_cast<int32_t>(bits);
}

std::optional<int32_t> SettingsReference(std::string_view t) {
  while (!t.empty() && (t[0] == ' ' || t[0] == '\t')) t.remove_prefix(1);
  for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (t.substr(0, prefix.size()) == prefix) return HexReference(t.substr(prefix.size()));
  }
  return DecimalReference(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  constexpr int32_t kUntouched = 0x5A5A5A5A;
  int32_t value = kUntouched;
  const bool ok = vizo::forms::ParseInt32(text, value);
  const std::optional<int32_t> want = SettingsReference(text);
  if (ok != want.has_value()) Fault(ok ? "accepted" : "refused", text);
  if (ok && value != *want) Fault("wrong value", text);
  if (!ok && value != kUntouched) Fault("value changed on refusal", text);

  const std::optional<int32_t> option = vizo::app::ParseInt32(text);
  const std::optional<int32_t> optionWant = DecimalReference(text);
  if (option != optionWant) Fault("option value differs", text);
  return 0;
}
