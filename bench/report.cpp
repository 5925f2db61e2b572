/*
 * Turns each figure into text once, when it is added, and keeps a JSON form and a display form
 * side by side in its row. The table and the JSON line then only join these strings in the order
 * of adding, so both show the same rounding. The verdict on targets comes from the flags stored
 * with the rows.
 */
#include "bench/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

std::string Number(double value, int decimals)
{
    // JSON has no NaN or infinity, so such a value becomes null, which the table shows too.
    if (!std::isfinite(value))
        return "null";
    char text[64];
    // Negative decimals are raised to 0: 12.7 with -1 gives "13".
    std::snprintf(text, sizeof text, "%.*f", std::max(decimals, 0), value);
    return text;
}

std::string Quoted(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

std::string Padded(std::string text, std::size_t width)
{
    // Taking the larger width keeps resize from cutting long text. Widths count bytes, not
    // characters.
    text.resize(std::max(width, text.size()), ' ');
    return text;
}

}  // namespace

void Report::Add(std::string key, std::string label, double value, int decimals, std::string unit,
                 std::optional<std::string> target, bool met)
{
    std::string number = Number(value, decimals);
    std::string shown = unit.empty() ? number : number + ' ' + unit;
    rows.push_back({std::move(key), std::move(label), std::move(number), std::move(shown),
                    std::move(target), met});
}

void Report::AddFlag(std::string key, std::string label, bool value,
                     std::optional<std::string> target)
{
    // Without a target a false flag still counts as met, so it cannot fail the run.
    const bool met = !target || value;
    rows.push_back({std::move(key), std::move(label), value ? "true" : "false",
                    value ? "yes" : "no", std::move(target), met});
}

void Report::AddText(std::string key, std::string label, std::string value)
{
    // Elements of a braced list are evaluated left to right, so Quoted reads the value before it
    // is moved from.
    rows.push_back(
        {std::move(key), std::move(label), Quoted(value), std::move(value), std::nullopt, true});
}

std::string Report::Table() const
{
    // The starting widths are the lengths of the headings "Figure" and "Value", so the columns fit
    // them even with no rows.
    std::size_t labelWidth = 6;
    std::size_t valueWidth = 5;
    for (const Row& row : rows) {
        labelWidth = std::max(labelWidth, row.label.size());
        valueWidth = std::max(valueWidth, row.shown.size());
    }
    std::string table =
        Padded("Figure", labelWidth) + "  " + Padded("Value", valueWidth) + "  Target\n";
    table += std::string(labelWidth, '-') + "  " + std::string(valueWidth, '-') + "  ------\n";
    for (const Row& row : rows) {
        std::string line = Padded(row.label, labelWidth) + "  " + Padded(row.shown, valueWidth);
        if (row.target)
            line += "  " + *row.target + (row.met ? "  met" : "  MISSED");
        // A row without a target ends in the padding of its value column, which is dropped here.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        table += line + '\n';
    }
    return table;
}

std::string Report::JsonLine() const
{
    std::string json = "{";
    for (const Row& row : rows) {
        // A size above 1 means that something follows the opening brace, so a comma is due.
        if (json.size() > 1)
            json += ',';
        json += Quoted(row.key) + ':' + row.json;
    }
    return json + '}';
}

bool Report::AllTargetsMet() const
{
    // An empty report counts as met.
    return std::all_of(rows.begin(), rows.end(), [](const Row& row) { return row.met; });
}
