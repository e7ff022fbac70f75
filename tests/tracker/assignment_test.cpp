// Linear assignment: the hand cases, and the padded solver's total cost against a brute force
// under the limit rule (a pair is matched only when that is cheaper than leaving both alone).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "tracker/LinearAssignment.h"

namespace {

struct Case {
    const char* name;
    CostMatrix cost;
    int rows, columns;
    float limit;
    std::vector<std::array<int32_t, 2>> matches;
    std::vector<int32_t> unmatchedRows, unmatchedColumns;
};

TEST(LinearAssignment, HandCases) {
    const Case cases[] = {
        {"no rows", {}, 1, 0, 0.8f, {}, {0}, {}},
        {"cheaper column matched", {{0.9f, 0.1f}}, 1, 2, 0.8f, {{0, 1}}, {}, {0}},
        {"above the limit", {{0.85f}}, 1, 1, 0.8f, {}, {0}, {0}},
        {"two rows cross", {{0.5f, 0.1f}, {0.2f, 0.6f}}, 2, 2, 0.8f, {{0, 1}, {1, 0}}, {}, {}},
        {"one row left out", {{0.1f, 0.9f}, {0.2f, 0.95f}}, 2, 2, 0.8f, {{0, 0}}, {1}, {1}},
    };
    for (const Case& c : cases) {
        std::vector<std::array<int32_t, 2>> matches;
        std::vector<int32_t> rows = {}, columns = {};
        linearAssignment(c.cost, c.rows, c.columns, c.limit, matches, rows, columns);
        EXPECT_EQ(matches, c.matches) << c.name;
        EXPECT_EQ(rows, c.unmatchedRows) << c.name;
        EXPECT_EQ(columns, c.unmatchedColumns) << c.name;
    }
}

// Cost of an assignment under the limit rule: matched costs plus half the limit for every row
// and every column left alone.
double limitCost(const CostMatrix& cost, const std::vector<int32_t>& rowSolution, float limit) {
    const int columns = int(cost[0].size());
    double total = 0;
    int matched = 0;
    for (size_t i = 0; i < cost.size(); ++i) {
        if (rowSolution[i] < 0) continue;
        total += cost[i][rowSolution[i]];
        ++matched;
    }
    return total + double(limit) / 2 * double(int(cost.size()) - matched + columns - matched);
}

double bruteForce(const CostMatrix& cost, float limit) {
    const int rows = int(cost.size());
    const int columns = int(cost[0].size());
    std::vector<int32_t> solution(rows, -1);
    std::vector<bool> used(columns, false);
    double best = 1e300;
    std::function<void(int)> visit = [&](int i) {
        if (i == rows) {
            best = std::min(best, limitCost(cost, solution, limit));
            return;
        }
        solution[i] = -1;
        visit(i + 1);
        for (int j = 0; j < columns; ++j) {
            if (used[j]) continue;
            used[j] = true;
            solution[i] = j;
            visit(i + 1);
            used[j] = false;
            solution[i] = -1;
        }
    };
    visit(0);
    return best;
}

TEST(LinearAssignment, PaddedSolverFindsTheLeastCostOfSeededRandomMatrices) {
    std::mt19937 random(22);
    std::uniform_int_distribution<int> side(1, 5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 500; ++round) {
        const int rows = side(random), columns = side(random);
        // Every third matrix on a coarse grid of costs, so ties happen.
        CostMatrix cost(rows, std::vector<float>(columns));
        for (auto& row : cost)
            for (float& c : row) c = round % 3 == 0 ? std::round(unit(random) * 4) / 4 : unit(random);
        const float limit = 0.2f + unit(random);
        std::vector<int32_t> rowSolution, columnSolution;
        lapjvPadded(cost, rowSolution, columnSolution, limit);
        ASSERT_EQ(rowSolution.size(), size_t(rows));
        ASSERT_EQ(columnSolution.size(), size_t(columns));
        for (int i = 0; i < rows; ++i) {
            if (rowSolution[i] >= 0) {
                ASSERT_EQ(columnSolution[rowSolution[i]], i) << "round " << round;
            }
        }
        for (int j = 0; j < columns; ++j) {
            if (columnSolution[j] >= 0) {
                ASSERT_EQ(rowSolution[columnSolution[j]], j) << "round " << round;
            }
        }
        EXPECT_NEAR(limitCost(cost, rowSolution, limit), bruteForce(cost, limit), 1e-6) << "round " << round;
    }
}

TEST(LinearAssignment, DenseSolverAssignsEverySquareRow) {
    // A 3 x 3 problem whose optimum is the anti-diagonal; the solutions are each other's inverse.
    const double rows[3][3] = {{9, 5, 1}, {8, 2, 7}, {3, 6, 9}};
    const double* cost[3] = {rows[0], rows[1], rows[2]};
    int32_t x[3], y[3];
    ASSERT_EQ(lapjvDense(3, cost, x, y), 0);
    EXPECT_EQ(std::vector<int32_t>(x, x + 3), (std::vector<int32_t>{2, 1, 0}));
    EXPECT_EQ(std::vector<int32_t>(y, y + 3), (std::vector<int32_t>{2, 1, 0}));
}

}  // namespace
