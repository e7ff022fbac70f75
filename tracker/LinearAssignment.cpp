/*
 * Pairs rows with columns at the least total cost, leaving a pair apart when it costs more than a
 * limit. linearAssignment hands the matrix to lapjvPadded, which adds dummy rows and columns to
 * make it square, and lapjvDense solves that. The solver first assigns cheaply by column and row
 * reduction, then places the rows left over along shortest augmenting paths. Its phases share the
 * row solution x, the column solution y and the column prices v, and must run in that order.
 */
#include "tracker/LinearAssignment.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "base/Log.h"

namespace {

// Starting value for the searches for a minimum, so costs have to stay below it.
constexpr double kLarge = 1000000;

// Phase 1, column reduction with reduction transfer; returns the number of free rows.
int reduceColumns(int n, const double* const* cost, int* freeRows, int32_t* x, int32_t* y, double* v) {
    for (int j = 0; j < n; ++j) {
        v[j] = kLarge;
        y[j] = 0;
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (cost[i][j] < v[j]) {
                v[j] = cost[i][j];
                y[j] = i;
            }
    std::unique_ptr<bool[]> unique(new bool[n]);
    std::fill(unique.get(), unique.get() + n, true);
    // Going from the right, the highest column that has a row as its cheapest keeps it; lower
    // columns wanting the same row become unassigned.
    for (int j = n - 1; j >= 0; --j) {
        const int i = y[j];
        if (x[i] < 0) {
            x[i] = j;
        } else {
            unique[i] = false;
            y[j] = -1;
        }
    }
    int freeCount = 0;
    for (int i = 0; i < n; ++i) {
        if (x[i] < 0) {
            freeRows[freeCount++] = i;
        } else if (unique[i]) {
            // Lowers the price of the row's sole column until its reduced cost equals the next
            // best. With costs 2 and 5 and prices 2 and 3, least is 5 - 3 = 2 and the first price
            // drops to 0, so both reduced costs are 2.
            const int j = x[i];
            double least = kLarge;
            for (int k = 0; k < n; ++k)
                if (k != j) least = std::min(least, cost[i][k] - v[k]);
            v[j] -= least;
        }
    }
    return freeCount;
}

// Phase 2, one pass of augmenting row reduction; returns the number of rows still free.
int reduceRows(int n, const double* const* cost, int freeCount, int* freeRows, int32_t* x, int32_t* y,
               double* v) {
    int current = 0;
    int stillFree = 0;
    int rounds = 0;
    while (current < freeCount) {
        ++rounds;
        const int freeRow = freeRows[current++];
        int j1 = 0;
        // v1 and v2 become the least and second least reduced cost of the row, in columns j1 and
        // j2.
        double v1 = cost[freeRow][0] - v[0];
        int j2 = -1;
        double v2 = kLarge;
        for (int j = 1; j < n; ++j) {
            const double c = cost[freeRow][j] - v[j];
            if (c < v2) {
                if (c >= v1) {
                    v2 = c;
                    j2 = j;
                } else {
                    v2 = v1;
                    v1 = c;
                    j2 = j1;
                    j1 = j;
                }
            }
        }
        int i0 = y[j1];
        const double lowered = v[j1] - (v2 - v1);
        // Tests the price itself rather than v1 < v2, because a tiny difference can vanish in
        // rounding and then nothing would have been lowered.
        const bool lowers = lowered < v[j1];
        // Limits how often displaced rows are retried at once, since very small price steps could
        // otherwise keep rows displacing each other for a long time.
        if (rounds < current * n) {
            if (lowers) {
                v[j1] = lowered;
            } else if (i0 >= 0 && j2 >= 0) {
                j1 = j2;
                i0 = y[j2];
            }
            if (i0 >= 0) {
                // After a price drop the displaced row is tried again next; otherwise it waits for
                // the following pass. A round advances stillFree only when current has advanced
                // too, so the kept rows do not overwrite unread ones.
                if (lowers)
                    freeRows[--current] = i0;
                else
                    freeRows[stillFree++] = i0;
            }
        } else if (i0 >= 0) {
            freeRows[stillFree++] = i0;
        }
        // A displaced row keeps its old entry in x until it is placed again; y is what tells the
        // true owner meanwhile.
        x[freeRow] = j1;
        y[j1] = freeRow;
    }
    return stillFree;
}

// Moves the columns at the least distance to the front of the unscanned ones; returns the end
// of that group.
int collectNearest(int n, int lo, const double* d, int* cols) {
    // Before lo lie the scanned columns, from lo to hi those at the least distance, and after hi
    // the rest. Distances 3, 5, 2, 2 from lo = 0 restart the group at the third column and return
    // 2.
    int hi = lo + 1;
    double least = d[cols[lo]];
    for (int k = hi; k < n; ++k) {
        const int j = cols[k];
        if (d[j] <= least) {
            if (d[j] < least) {
                hi = lo;
                least = d[j];
            }
            cols[k] = cols[hi];
            cols[hi++] = j;
        }
    }
    return hi;
}

// Scans the nearest columns, lowering the distances through them; an unassigned column reached
// at the least distance ends the path (returned), else -1.
int scanNearest(int n, const double* const* cost, int& lo, int& hi, double* d, int* cols, int* pred,
                const int32_t* y, const double* v) {
    while (lo != hi) {
        int j = cols[lo++];
        const int i = y[j];
        const double least = d[j];
        // Chosen so that the row's own column comes out at exactly the least distance; the other
        // columns then get the length of the path through this row.
        const double h = cost[i][j] - v[j] - least;
        for (int k = hi; k < n; ++k) {
            j = cols[k];
            const double reduced = cost[i][j] - v[j] - h;
            if (reduced < d[j]) {
                d[j] = reduced;
                pred[j] = i;
                // A column reached at the same distance needs no new search for the minimum: it
                // either ends the path, if unassigned, or joins the group being scanned.
                if (reduced == least) {
                    if (y[j] < 0) return j;
                    cols[k] = cols[hi];
                    cols[hi++] = j;
                }
            }
        }
    }
    return -1;
}

// The shortest augmenting path from a free row; updates the prices of the scanned columns and
// returns the unassigned column that ends the path.
int shortestPath(int n, const double* const* cost, int start, const int32_t* y, double* v, int* pred,
                 int* cols, double* d) {
    int lo = 0;
    int hi = 0;
    int ready = 0;
    int last = -1;
    for (int j = 0; j < n; ++j) {
        cols[j] = j;
        pred[j] = start;
        // Every column starts as reached directly from the free row, which is why pred begins as
        // start throughout.
        d[j] = cost[start][j] - v[j];
    }
    while (last == -1) {
        if (lo == hi) {
            ready = lo;
            hi = collectNearest(n, lo, d, cols);
            for (int k = lo; k < hi; ++k)
                if (y[cols[k]] < 0) last = cols[k];
        }
        if (last == -1) last = scanNearest(n, cost, lo, hi, d, cols, pred, y, v);
    }
    const double least = d[cols[lo]];
    for (int k = 0; k < ready; ++k) {
        const int j = cols[k];
        v[j] += d[j] - least;
    }
    return last;
}

}  // namespace

int lapjvDense(int n, const double* const* cost, int32_t* rowSolution, int32_t* columnSolution) {
    // The reduction phases read -1 as unassigned, so this must come before them.
    std::fill(rowSolution, rowSolution + n, -1);
    std::fill(columnSolution, columnSolution + n, -1);
    if (n <= 0) return 0;
    std::unique_ptr<int[]> freeRows(new (std::nothrow) int[n]);
    std::unique_ptr<double[]> v(new (std::nothrow) double[n]);
    std::unique_ptr<int[]> pred(new (std::nothrow) int[n]);
    std::unique_ptr<int[]> cols(new (std::nothrow) int[n]);
    std::unique_ptr<double[]> d(new (std::nothrow) double[n]);
    // Returns with both solutions still all -1.
    if (!freeRows || !v || !pred || !cols || !d) return -1;

    int freeCount = reduceColumns(n, cost, freeRows.get(), rowSolution, columnSolution, v.get());
    for (int pass = 0; pass < 2 && freeCount > 0; ++pass)
        freeCount = reduceRows(n, cost, freeCount, freeRows.get(), rowSolution, columnSolution, v.get());
    for (int f = 0; f < freeCount; ++f) {
        const int freeRow = freeRows[f];
        int j = shortestPath(n, cost, freeRow, columnSolution, v.get(), pred.get(), cols.get(), d.get());
        int i = -1;
        // Walks back from the unassigned column, giving each row on the path its new column and
        // taking up the one it held. If column 5 came from row 1, which held column 3, and that
        // came from free row 2, row 1 gets 5 and row 2 gets 3.
        while (i != freeRow) {
            i = pred[j];
            columnSolution[j] = i;
            std::swap(j, rowSolution[i]);
        }
    }
    return 0;
}

void lapjvPadded(const CostMatrix& cost, std::vector<int32_t>& rowSolution,
                 std::vector<int32_t>& columnSolution, float limit) {
    const int rows = int(cost.size());
    const int columns = rows ? int(cost[0].size()) : 0;
    rowSolution.assign(rows, -1);
    columnSolution.assign(columns, -1);
    const int n = rows + columns;
    if (n == 0) return;
    // A real row or column paired with a dummy costs half the limit, and two dummies cost 0.
    // Leaving a pair apart thus costs the limit in total: at 0.8, a pair costing 0.7 is worth
    // joining and one costing 0.9 is not.
    std::vector<double> square(size_t(n) * n, double(limit) / 2);
    std::vector<const double*> pointers(n);
    for (int i = 0; i < n; ++i) {
        double* row = square.data() + size_t(i) * n;
        pointers[i] = row;
        if (i >= rows)
            std::fill(row + columns, row + n, 0.0);
        else
            for (int j = 0; j < columns; ++j) row[j] = cost[i][j];
    }
    std::vector<int32_t> x(n), y(n);
    if (lapjvDense(n, pointers.data(), x.data(), y.data()) != 0) logInfo("Calculate Wrong!");
    // An index in the padding means unmatched. If the solver failed, x and y hold -1, and all rows
    // and columns come out unmatched.
    for (int i = 0; i < rows; ++i) rowSolution[i] = x[i] < columns ? x[i] : -1;
    for (int j = 0; j < columns; ++j) columnSolution[j] = y[j] < rows ? y[j] : -1;
}

void linearAssignment(const CostMatrix& cost, int rows, int columns, float limit,
                      std::vector<std::array<int32_t, 2>>& matches, std::vector<int32_t>& unmatchedRows,
                      std::vector<int32_t>& unmatchedColumns) {
    // An empty matrix cannot tell how many columns there are, so the counts passed in are used
    // here; otherwise the sizes come from the matrix. Results are appended, and the output lists
    // are not cleared first.
    if (cost.empty()) {
        for (int i = 0; i < rows; ++i) unmatchedRows.push_back(i);
        for (int j = 0; j < columns; ++j) unmatchedColumns.push_back(j);
        return;
    }
    std::vector<int32_t> rowSolution, columnSolution;
    lapjvPadded(cost, rowSolution, columnSolution, limit);
    for (int32_t i = 0; i < int32_t(rowSolution.size()); ++i) {
        if (rowSolution[i] >= 0)
            matches.push_back({i, rowSolution[i]});
        else
            unmatchedRows.push_back(i);
    }
    for (int32_t j = 0; j < int32_t(columnSolution.size()); ++j)
        if (columnSolution[j] < 0) unmatchedColumns.push_back(j);
}
