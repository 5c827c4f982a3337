#pragma once
// Locale-aware number text.
#include <cstdint>
#include <string>

using LCID = std::uint32_t;
std::string FormatLocaleNumber(double value, int currency, int localeDecimals, LCID lcid);
std::string FormatSignificant(double value, int digits, LCID lcid);
