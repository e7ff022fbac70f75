/*
 * Joins the lookup tables and thumbnails embedded in the program with their ids and display names,
 * and serves them as constant lists. One macro declares an id's embedded symbols and another
 * builds the preset from them, so a new id has to be entered in both places. The lookup by id
 * builds its index from the preset list on first use and keeps pointers into it. Nothing is added
 * or removed after that, so these pointers and the returned references hold until the program
 * ends.
 */
#include "assets/FilterPresets.h"

#include <initializer_list>

// The id is pasted into the symbol names (1004 gives orvexFilterLut1004), so it must be a plain
// number, not the name of a constant.
#define ORVEX_FILTER_SYMBOLS(id)                  \
    extern const uint16_t orvexFilterLut##id[];   \
    extern const int32_t orvexFilterLut##id##Size; \
    extern const uint8_t orvexFilterThumb##id[];  \
    extern const int32_t orvexFilterThumb##id##Size;

extern "C" {
ORVEX_FILTER_SYMBOLS(1004)
ORVEX_FILTER_SYMBOLS(1002)
ORVEX_FILTER_SYMBOLS(1001)
ORVEX_FILTER_SYMBOLS(1003)
ORVEX_FILTER_SYMBOLS(1005)
ORVEX_FILTER_SYMBOLS(2001)
ORVEX_FILTER_SYMBOLS(2002)
ORVEX_FILTER_SYMBOLS(3003)
ORVEX_FILTER_SYMBOLS(3004)
ORVEX_FILTER_SYMBOLS(3001)
ORVEX_FILTER_SYMBOLS(3002)
ORVEX_FILTER_SYMBOLS(4002)
ORVEX_FILTER_SYMBOLS(4001)
ORVEX_FILTER_SYMBOLS(4003)
ORVEX_FILTER_SYMBOLS(5001)
ORVEX_FILTER_SYMBOLS(5005)
ORVEX_FILTER_SYMBOLS(5004)
ORVEX_FILTER_SYMBOLS(5003)
ORVEX_FILTER_SYMBOLS(5002)
ORVEX_FILTER_SYMBOLS(6001)
ORVEX_FILTER_SYMBOLS(6002)
}

namespace {

std::map<std::string, std::string> namesOf(const std::string& id, const char* name, const char* en,
                                           const char* zhCN, const char* zhTW) {
    std::map<std::string, std::string> names{{"id", id}, {"name", name}, {"en", en}, {"zh-CN", zhCN}, {"zh-TW", zhTW}};
    // These languages get an empty text instead of no key, so each map holds the same twelve keys.
    for (const char* language : {"de", "es", "fr", "it", "ja", "ko", "pt"}) names[language] = "";
    return names;
}

// Members are filled by position, so the order here must follow FilterPreset. The edge length is
// fixed at 33, which means 33 * 33 * 33 * 3 = 107811 half floats per table.
#define ORVEX_FILTER_PRESET(id, name, en, zhCN, zhTW)                                                       \
    FilterPreset {                                                                                          \
        id, orvexFilterLut##id, 33, orvexFilterThumb##id, orvexFilterThumb##id##Size,                       \
            namesOf(#id, name, en, zhCN, zhTW)                                                              \
    }

}  // namespace

const std::deque<FilterPreset>& filterPresets() {
    // Built on first use: no other static's construction order can see it empty.
    static const std::deque<FilterPreset> presets{
        ORVEX_FILTER_PRESET(1004, "scenery_nat", "Natural", "自然", "自然"),
        ORVEX_FILTER_PRESET(1002, "scenery_defog", "Dehaze", "去雾", "去霧"),
        ORVEX_FILTER_PRESET(1001, "scenery_color", "Vivid", "鲜亮", "鮮亮"),
        ORVEX_FILTER_PRESET(1003, "scenery_green", "Emerald", "森绿", "森綠"),
        ORVEX_FILTER_PRESET(1005, "scenery_sea", "Azure", "湖海", "湖海"),
        ORVEX_FILTER_PRESET(2001, "character_ori", "Pure", "原生", "原生"),
        ORVEX_FILTER_PRESET(2002, "character_white", "Pearl", "白皙", "白皙"),
        ORVEX_FILTER_PRESET(3003, "sports_hike", "Hiking", "徒步", "徒步"),
        ORVEX_FILTER_PRESET(3004, "sports_snow", "Skiing", "滑雪", "滑雪"),
        ORVEX_FILTER_PRESET(3001, "sports_bike", "Cycling", "骑行", "騎行"),
        ORVEX_FILTER_PRESET(3002, "sports_glass", "Glide", "滑草", "滑草"),
        ORVEX_FILTER_PRESET(4002, "life_plain", "Haruki", "日系", "日系"),
        ORVEX_FILTER_PRESET(4001, "life_fresh", "Breeze", "清新", "清新"),
        ORVEX_FILTER_PRESET(4003, "life_sol", "Matte", "质感", "質感"),
        ORVEX_FILTER_PRESET(5001, "style_blue", "Cool", "冷调", "冷調"),
        ORVEX_FILTER_PRESET(5005, "style_warm", "Warm", "暖调", "暖調"),
        ORVEX_FILTER_PRESET(5004, "style_old", "Vintage", "复古", "復古"),
        ORVEX_FILTER_PRESET(5003, "style_movie", "Cinematic", "电影", "電影"),
        ORVEX_FILTER_PRESET(5002, "style_flim", "Film", "胶片", "膠片"),
        ORVEX_FILTER_PRESET(6001, "indoor_bright", "Luminous", "明亮", "明亮"),
        ORVEX_FILTER_PRESET(6002, "indoor_cozy", "Cozy", "温馨", "溫馨"),
    };
    return presets;
}

const std::list<FilterCategory>& filterCategories() {
    // Unlike in the preset macro, the number and its text are written separately here and must be
    // kept equal by hand.
    static const std::list<FilterCategory> categories{
        {1, namesOf("1", "", "Landscape", "风光", "風光")}, {2, namesOf("2", "", "Character", "人像", "人像")},
        {3, namesOf("3", "", "Sports", "运动", "運動")},     {4, namesOf("4", "", "Life", "生活", "生活")},
        {5, namesOf("5", "", "Style", "风格", "風格")},      {6, namesOf("6", "", "Indoor", "室内", "室內")},
    };
    return categories;
}

// List order is not id order (3003 stands before 3001), hence the sorted index.
const FilterPreset* findFilterPreset(int id) {
    static const std::map<int, const FilterPreset*> index = [] {
        std::map<int, const FilterPreset*> byId;
        for (const FilterPreset& p : filterPresets()) byId.emplace(p.id, &p);  // the first of an id stays
        return byId;
    }();
    // lower_bound gives the first id not below the one asked for: 1006 lands on 2001, fails the
    // comparison and returns null, and 7000 reaches the end.
    const auto it = index.lower_bound(id);
    return it != index.end() && it->first == id ? it->second : nullptr;
}
