#pragma once
// The editor's 21 colour-filter presets, each a 33 x 33 x 33 lookup table of RGB half floats
// (little-endian, red fastest, 0..1) with a 120 x 140 JPEG thumbnail and localised names, grouped
// into six categories. Built at build time and embedded; read-only after the first use. A filter
// key frame stores only a preset's id and an intensity.
//
// Threads: UI thread (the first findFilterPreset fills the index).
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <string>

struct FilterPreset {
    int32_t id = 0;                     // id / 1000 is the category's id
    const uint16_t* lutData = nullptr;  // lutSize^3 RGB half floats
    int32_t lutSize = 33;
    const uint8_t* thumbData = nullptr;  // baseline JPEG, 120 x 140
    int32_t thumbSize = 0;
    // "id", "name" (the key name) and the display names "en", "zh-CN", "zh-TW", "de", "es", "fr",
    // "it", "ja", "ko", "pt" (only the first three are not empty).
    std::map<std::string, std::string> names;
};

struct FilterCategory {
    int32_t id = 0;  // 1..6
    std::map<std::string, std::string> names;  // the same keys; "name" empty
};

// The presets in list order (the presets of a category are contiguous, categories 1 to 6).
const std::deque<FilterPreset>& filterPresets();
// The six categories in id order.
const std::list<FilterCategory>& filterCategories();
// The preset with that id, or null.
const FilterPreset* findFilterPreset(int id);
