#pragma once
// Numbers written through a fixed placeholder ("%d", "%.2lf"): always a point as the decimal
// separator and no grouping, whatever locale the process runs under. Qt sets the C locale from
// LANG, so snprintf would write "0,5000" under a German one; std::to_chars never looks at it
// and rounds exactly as printf does in the "C" locale.
#include <charconv>
#include <cstdint>
#include <string>

inline void AppendFixed(std::string& out, double value, int decimals) {
  char buffer[400];  // the widest double in fixed form with a few decimals fits
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                               decimals);
  out.append(buffer, r.ec == std::errc() ? r.ptr : buffer);
}

inline std::string FormatFixed(double value, int decimals) {
  std::string out;
  AppendFixed(out, value, decimals);
  return out;
}

inline void AppendInt(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, r.ptr);
}

inline std::string FormatInt(std::int64_t value) {
  std::string out;
  AppendInt(out, value);
  return out;
}
