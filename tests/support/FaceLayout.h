#pragma once

// Where a face object of a patch text lies on its canvas, for tests that look at
// a picture of the face from the outside (patchrun snapshots, the running program).

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace test
{
/** The canvas box (y from the top) of the first object with a non-zero "ui" whose
    attribute key holds value; containers nest, and "ui_y" counts up from the bottom
    of the parent. Empty when there is none. */
inline juce::Rectangle<float> canvasBoxOf (const std::string& patchText, const std::string& key, const std::string& value)
{
    struct Parent
    {
        float x, top, height;
    };

    const std::regex attribute (R"re(([A-Za-z0-9_-]+)="([^"]*)")re");
    const std::regex canvasHeight (R"re(canvas_ui_height="([0-9.]+)")re");
    std::smatch header;
    const float height = std::regex_search (patchText, header, canvasHeight) ? std::stof (header[1]) : 0.0f;
    std::vector<Parent> parents { { 0.0f, 0.0f, height } };
    std::istringstream text (patchText);

    for (std::string line; std::getline (text, line);)
    {
        if (line.empty() || (line[0] != '{' && line[0] != '}' && line[0] != '+'))
            continue;

        if (line[0] == '}')
        {
            if (parents.size() > 1)
                parents.pop_back();
            continue;
        }

        std::map<std::string, std::string> a;
        for (std::sregex_iterator i (line.begin(), line.end(), attribute), end; i != end; ++i)
            a[(*i)[1]] = (*i)[2];

        const auto number = [&a] (const char* k) { return a.count (k) != 0 ? std::stof (a[k]) : 0.0f; };
        const auto parent = parents.back();
        const bool shown = a.count ("ui") != 0 && a["ui"] != "0";

        if (line[0] == '{')
        {
            const float h = number ("window_height");
            parents.push_back (shown ? Parent { parent.x + number ("ui_x"), parent.top + parent.height - number ("ui_y") - h, h } : parent);
            continue;
        }

        if (shown && a.count (key) != 0 && a[key] == value)
        {
            const float w = number ("size_width"), h = number ("size_height");
            return { parent.x + number ("ui_x"), parent.top + parent.height - number ("ui_y") - h, w, h };
        }
    }

    return {};
}
} // namespace test
