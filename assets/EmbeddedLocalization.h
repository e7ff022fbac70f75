#pragma once
// The localisation table (assets/localization/strings.csv), embedded at build time. Read-only data
// for the life of the program; safe on any thread.
#include <cstddef>
#include <string_view>

extern "C" {
extern const char orvexLocalizationCsv[];
extern const unsigned long long orvexLocalizationCsvSize;  // bytes, without the terminating zero
}

// The table's text as stored in the CSV file (UTF-8, lines separated by line feeds).
inline std::string_view embeddedLocalizationCsv() {
    return std::string_view(orvexLocalizationCsv, static_cast<size_t>(orvexLocalizationCsvSize));
}
