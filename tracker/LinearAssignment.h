#pragma once
// Minimum-cost association of tracks (rows) with detections (columns), a pair left unmatched
// when matching it would cost more than a limit. The solver is the Jonker-Volgenant shortest
// augmenting path algorithm for dense square matrices; lapjvPadded embeds the rectangular
// problem in a square one so that rows and columns may stay unmatched, and linearAssignment
// turns the solution into lists. Pure functions; no threads, no state.
#include <array>
#include <cstdint>
#include <vector>

using CostMatrix = std::vector<std::vector<float>>;

// Solves the n x n problem `cost` (n row pointers): rowSolution[i] is the column of row i,
// columnSolution[j] the row of column j. 0, or -1 when working memory cannot be had; the
// solutions are filled with -1 before anything else, so a failure leaves them all unassigned.
int lapjvDense(int n, const double* const* cost, int32_t* rowSolution, int32_t* columnSolution);

// The rows x columns problem (columns from the first row) with `limit`: a row and a column are
// matched only when their cost is below it. Unmatched entries are -1. A failing solver writes
// "Calculate Wrong!" and leaves everything unassigned.
void lapjvPadded(const CostMatrix& cost, std::vector<int32_t>& rowSolution,
                 std::vector<int32_t>& columnSolution, float limit);

// Appends the matches [row, column] and the unmatched rows and columns, each in order. A cost
// matrix without rows leaves every declared row and column unmatched.
void linearAssignment(const CostMatrix& cost, int rows, int columns, float limit,
                      std::vector<std::array<int32_t, 2>>& matches, std::vector<int32_t>& unmatchedRows,
                      std::vector<int32_t>& unmatchedColumns);
