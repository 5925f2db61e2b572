#pragma once

#include <optional>
#include <string>
#include <vector>

// The benchmark's figures, printed once as a table for people and once as a JSON line for
// scripts, from the same values.
class Report {
public:
    // `decimals` < 0 prints a whole number. A target, when given, is shown with whether it was met.
    void Add(std::string key, std::string label, double value, int decimals, std::string unit,
             std::optional<std::string> target = std::nullopt, bool met = true);
    void AddFlag(std::string key, std::string label, bool value,
                 std::optional<std::string> target = std::nullopt);
    void AddText(std::string key, std::string label, std::string value);

    [[nodiscard]] std::string Table() const;
    [[nodiscard]] std::string JsonLine() const;
    [[nodiscard]] bool AllTargetsMet() const;

private:
    struct Row {
        std::string key;
        std::string label;
        std::string json;   // the value as JSON
        std::string shown;  // the value with its unit
        std::optional<std::string> target;
        bool met;
    };
    std::vector<Row> rows;
};
