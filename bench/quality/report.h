// The figures of one run: each with its bound and verdict, printed grouped by figure, then the
// worst of each per setting.
#pragma once

#include <string>
#include <vector>

namespace quality {

struct Figure {
  std::string figure, setting, material, value, bound;
  bool gated = true;  // false: printed for information, no bound applies
  bool pass = true;
  double margin = 0.0;  // how far inside its bound (negative: outside); orders the worst
};

// `v` with `decimals` decimals (and a sign when `sign`); infinities as "+inf" / "-inf".
std::string Fixed(double v, int decimals, bool sign = false);

class Report {
 public:
  // Figures of these names are printed with their bounds but not judged ("open"): goals the
  // engine does not reach yet, left out of the quick form's verdict.
  void Open(std::vector<std::string> names) { open_ = std::move(names); }

  // A figure with a bound: it holds when `margin` >= 0.
  void Add(const std::string& figure, const std::string& setting, const std::string& material,
           const std::string& value, const std::string& bound, double margin);
  // A figure printed for reading, with no bound.
  void Info(const std::string& figure, const std::string& setting, const std::string& material,
            const std::string& value);

  // Prints every figure and the summary, one column per setting of `columns` (figures of any
  // other setting go to a last column, "identity settings"); returns the figures that fail.
  int Print(const std::string& engine, const std::vector<std::string>& columns,
            const std::vector<std::pair<std::string, int>>& hops);

 private:
  std::vector<Figure> figures_;
  std::vector<std::string> open_;
};

}  // namespace quality
