#pragma once
// How far a segmentation is from a reference one, as the segmentation
// literature measures it. Both are boundary vectors over the same positions:
// entry i is true when a boundary follows position i.

#include <cstddef>
#include <vector>

namespace localbackend::language {

using BoundaryVector = std::vector<bool>;

// Half the mean reference segment length, rounded: positions / (2 x
// boundaries); at least 1.
std::size_t half_mean_segment_length(const BoundaryVector& reference);

// Pk: the share of windows of k positions where one side has a boundary and
// the other has none. Windows [i, i + k) for i in 0 .. n - k; 0 for vectors of
// unequal length or k = 0 or k > n.
double pk(const BoundaryVector& reference, const BoundaryVector& hypothesis, std::size_t k);

// WindowDiff: the share of the same windows whose boundary counts differ.
double window_diff(const BoundaryVector& reference, const BoundaryVector& hypothesis,
                   std::size_t k);

// The boundary vector of `positions` positions whose segments start at
// `starts` (a start of 0 or at or past the end adds nothing).
BoundaryVector boundary_vector(std::size_t positions, const std::vector<std::size_t>& starts);

}  // namespace localbackend::language
