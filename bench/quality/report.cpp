/*
 * Collects measured figures and prints them as a grouped list, then as a table with one cell per
 * figure and setting. Add and Info append to one list, which Print sorts in place and then reads
 * several times. The names given to Open are looked up while a figure is added, so Open has to
 * come before the Add calls it should affect.
 */
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace quality {

std::string Fixed(double v, int decimals, bool sign) {
  // Handled apart from snprintf, which would leave the plus sign off an infinity unless `sign` is
  // set.
  if (std::isinf(v)) return v > 0 ? "+inf" : "-inf";
  char text[64];
  std::snprintf(text, sizeof text, sign ? "%+.*f" : "%.*f", decimals, v);
  return text;
}

void Report::Add(const std::string& figure, const std::string& setting,
                 const std::string& material, const std::string& value, const std::string& bound,
                 double margin) {
  if (std::find(open_.begin(), open_.end(), figure) != open_.end()) {
    const std::string verdict = margin >= 0.0 ? "held" : "not held";
    // Stored as not gated, so Print neither counts it nor puts it in the summary; the verdict
    // survives only as text. A value "3 dB" with bound "<= 2 dB" and margin -1 becomes "3 dB
    // (open: <= 2 dB, not held)".
    figures_.push_back({figure, setting, material, value + " (open: " + bound + ", " + verdict + ")",
                        "", false, true, 0.0});
    return;
  }
  // A margin of exactly 0 holds; a NaN margin fails, since the comparison is false.
  figures_.push_back({figure, setting, material, value, bound, true, margin >= 0.0, margin});
}

void Report::Info(const std::string& figure, const std::string& setting,
                  const std::string& material, const std::string& value) {
  figures_.push_back({figure, setting, material, value, "", false, true, 0.0});
}

int Report::Print(const std::string& engine, const std::vector<std::string>& columns,
                  const std::vector<std::pair<std::string, int>>& hops) {
  // Every figure, grouped by figure in the order they were first met, then the worst of each
  // figure per setting.
  std::vector<std::string> order;
  for (const Figure& f : figures_) {
    if (std::find(order.begin(), order.end(), f.figure) == order.end()) order.push_back(f.figure);
  }
  // The headings below are printed whenever the name changes, so equal names must be adjacent. The
  // stable sort keeps the order of adding within a figure: A1, B1, A2 becomes A1, A2, B1.
  std::stable_sort(figures_.begin(), figures_.end(), [&](const Figure& a, const Figure& b) {
    return std::find(order.begin(), order.end(), a.figure) <
           std::find(order.begin(), order.end(), b.figure);
  });
  std::printf("engine: %s\n", engine.c_str());
  for (const auto& [name, hop] : hops) std::printf("  %-12s hop %d\n", name.c_str(), hop);
  std::string last;
  for (const Figure& f : figures_) {
    if (f.figure != last) std::printf("\n== %s\n", f.figure.c_str());
    last = f.figure;
    std::printf("%-13s %-46s %-24s %-20s %s\n", f.setting.c_str(), f.material.c_str(),
                f.value.c_str(), f.gated ? f.bound.c_str() : "",
                f.gated ? (f.pass ? "PASS" : "FAIL") : "info");
  }

  // One column per setting of the matrix, and one for the settings only the identity runs at.
  const std::string others = "identity settings";
  auto column_of = [&](const std::string& setting) {
    return std::find(columns.begin(), columns.end(), setting) != columns.end() ? setting : others;
  };
  std::vector<std::string> all = columns;
  // The extra column appears only when some figure, gated or not, has a setting outside `columns`.
  for (const Figure& f : figures_) {
    if (column_of(f.setting) == others) {
      all.push_back(others);
      break;
    }
  }
  std::printf("\n== summary: the worst of each figure per setting\n%-16s", "figure");
  for (const auto& c : all) std::printf(" %-21s", c.c_str());
  std::printf("\n");
  int failing = 0;
  for (const std::string& name : order) {
    bool any = false;
    // A figure with no gated entry gets no summary row.
    for (const Figure& f : figures_) any = any || (f.figure == name && f.gated);
    if (!any) continue;
    std::printf("%-16s", name.c_str());
    for (const auto& c : all) {
      const Figure* worst = nullptr;
      for (const Figure& f : figures_) {
        // The strict comparison keeps the figure added first when margins are equal.
        if (f.figure == name && column_of(f.setting) == c && f.gated &&
            (worst == nullptr || f.margin < worst->margin)) {
          worst = &f;
        }
      }
      std::string cell = "-";
      if (worst != nullptr) {
        // Drops any remark from " (" on and shortens the first match of each phrase, to fit the
        // 21-character column: "0.5 dB at 300 samples" becomes "0.5 dB@300 smp", 19 characters
        // with "PASS ".
        std::string v = worst->value.substr(0, worst->value.find(" ("));
        for (const auto& [from, to] : {std::pair<std::string, std::string>{" at ", "@"},
                                       {" samples", " smp"},
                                       {"all as expected", "ok"}}) {
          if (const size_t at = v.find(from); at != std::string::npos)
            v.replace(at, from.size(), to);
        }
        cell = (worst->pass ? "PASS " : "FAIL ") + v;
        if (!worst->pass) ++failing;
      }
      std::printf(" %-21s", cell.substr(0, 21).c_str());
    }
    std::printf("\n");
  }
  int failed = 0;
  for (const Figure& f : figures_) failed += f.gated && !f.pass;
  if (failed == 0) {
    std::printf("\nevery figure holds\n");
  } else {
    // The two counts can differ: two materials failing one figure at the same setting are two
    // figures but one cell.
    std::printf("\n%d figures outside their bounds (%d cells of the summary)\n", failed, failing);
  }
  return failed;
}

}  // namespace quality
