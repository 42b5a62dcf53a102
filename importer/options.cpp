/*
 * Turns the command line's words and numbers into the engine's choices, and back into words for
 * the help. Fixed tables pair each name with its dither, placement or focus. Lookups walk those
 * tables in order, and the choice lists are written from the same tables. Numbers must pass a
 * strict character check before std::stoi or std::stof sees them, and then a range check. Every
 * rejected text gives an empty optional.
 */
#include "options.h"

#include <array>
#include <string>
#include <utility>

namespace importer {

namespace {

// The order here is the order ditherNumbered counts in and ditherChoices lists. Its size is
// DITHER_KINDS.
constexpr std::array<std::pair<std::string_view, Dither>, DITHER_KINDS> DITHERS = {
    {{"auto", Dither::Auto}, {"diffusion", Dither::Diffusion}, {"ordered", Dither::Ordered}, {"none", Dither::None}}};

constexpr std::array<std::pair<std::string_view, Placement>, 4> PLACEMENTS = {
    {{"fit", Placement::Fit}, {"fill", Placement::Fill}, {"stretch", Placement::Stretch}, {"native", Placement::Native}}};

struct NamedFocus {
    std::string_view name;
    double x, y;
};
// Fractions of the picture's width and height, measured from its left and top: 0 is one edge and 1
// the other.
constexpr std::array<NamedFocus, 9> FOCUSES = {{{"centre", 0.5, 0.5},
                                                {"top", 0.5, 0},
                                                {"bottom", 0.5, 1},
                                                {"left", 0, 0.5},
                                                {"right", 1, 0.5},
                                                {"top-left", 0, 0},
                                                {"top-right", 1, 0},
                                                {"bottom-left", 0, 1},
                                                {"bottom-right", 1, 1}}};

} // namespace

std::optional<int> wholeNumber(std::string_view text, int low, int high)
{
    // At most 9 digits keeps the value below 10^9, which fits in an int, so std::stoi cannot
    // overflow. A sign or a space makes the text fail.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const int value = std::stoi(std::string(text));
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<Crop> cropOf(std::string_view text)
{
    int values[4];
    for (int k = 0; k < 4; ++k) {
        // The first three values end at a comma and the last at the text's end, so "1,2,3,4,5"
        // fails: its last part "4,5" is not all digits.
        const size_t comma = k < 3 ? text.find(',') : text.size();
        if (comma == std::string_view::npos)
            return std::nullopt;
        std::optional<int> n = wholeNumber(text.substr(0, comma));
        if (!n)
            return std::nullopt;
        values[k] = *n;
        // On the last value comma + 1 is past the end, so the min empties the text instead of
        // overrunning it.
        text.remove_prefix(std::min(comma + 1, text.size()));
    }
    // X and Y may be 0, but width and height must be at least 1: "0,0,0,5" fails.
    if (values[2] < 1 || values[3] < 1)
        return std::nullopt;
    return Crop{values[0], values[1], values[2], values[3]};
}

std::optional<Focus> focusNamed(std::string_view text)
{
    for (const NamedFocus& named : FOCUSES)
        if (named.name == text || (named.name == "centre" && text == "center"))
            return Focus{named.x, named.y, false};
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    // Only the first comma splits the text, so "3,4,5" fails: its y part "4,5" is not all digits.
    std::optional<int> x = wholeNumber(text.substr(0, comma)), y = wholeNumber(text.substr(comma + 1));
    if (!x || !y)
        return std::nullopt;
    // The third field true marks x and y as pixels of the picture, not fractions.
    return Focus{static_cast<double>(*x), static_cast<double>(*y), true};
}

std::string focusChoices()
{
    std::string words;
    // Nothing goes before the first name, " or " before the last, and ", " between the others, as
    // in "a, b or c".
    for (size_t k = 0; k < FOCUSES.size(); ++k)
        words.append(k == 0 ? "" : k + 1 == FOCUSES.size() ? " or " : ", ").append(FOCUSES[k].name);
    return words;
}

std::optional<Dither> ditherNamed(std::string_view word)
{
    for (const auto& [name, dither] : DITHERS)
        if (name == word)
            return dither;
    return std::nullopt;
}

std::string_view nameOf(Dither dither)
{
    for (const auto& [name, kind] : DITHERS)
        if (kind == dither)
            return name;
    // An empty view is returned for a value missing from the table.
    return {};
}

std::string ditherChoices()
{
    std::string words;
    for (size_t k = 0; k < DITHERS.size(); ++k)
        words.append(k == 0 ? "" : k + 1 == DITHERS.size() ? " or " : ", ").append(DITHERS[k].first);
    return words;
}

// The modulo wraps any non-negative k: 5 gives Diffusion.
Dither ditherNumbered(int k) { return DITHERS[static_cast<size_t>(k) % DITHERS.size()].second; }

std::optional<Placement> placementNamed(std::string_view word)
{
    for (const auto& [name, placement] : PLACEMENTS)
        if (name == word)
            return placement;
    return std::nullopt;
}

const Setting* settingNamed(std::string_view name)
{
    for (const Setting* setting : SETTINGS)
        if (setting->name == name)
            return setting;
    return nullptr;
}

std::optional<float> settingValue(const Setting& setting, std::string_view text)
{
    // A plain decimal number: sign, digits, at most one point.
    if (text.empty() || text.size() > 12)
        return std::nullopt;
    // An optional sign, then digits with at most one point. "-" and "." alone fail for want of a
    // digit, and exponents are rejected.
    size_t at = text[0] == '-' || text[0] == '+' ? 1 : 0;
    bool point = false, digit = false;
    for (size_t i = at; i < text.size(); ++i) {
        if (text[i] == '.' && !point)
            point = true;
        else if (text[i] >= '0' && text[i] <= '9')
            digit = true;
        else
            return std::nullopt;
    }
    if (!digit)
        return std::nullopt;
    const float value = std::stof(std::string(text));
    if (!(value >= setting.low && value <= setting.high))
        return std::nullopt;
    return value == 0.0f ? 0.0f : value;   // -0 is 0
}

std::string rangeOf(const Setting& setting)
{
    auto shown = [](float v) {
        // std::to_string prints six decimals. 0.25 becomes "0.250000" and is trimmed to "0.25". 1
        // goes from "1.000000" to "1." to "1".
        std::string text = std::to_string(v);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
        return text;
    };
    return "from " + shown(setting.low) + " to " + shown(setting.high) + " (" + shown(setting.unchanged) + " changes nothing)";
}

} // namespace importer
