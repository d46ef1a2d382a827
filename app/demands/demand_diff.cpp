#include "demands/demand_diff.h"

#include <QHash>

#include <algorithm>
#include <cstdlib>

namespace darnovi {

DifferDelegate::DifferDelegate(std::vector<Demand> oldList, std::vector<Demand> newList)
    : _oldList(std::move(oldList)), _newList(std::move(newList)) {}

bool DifferDelegate::areItemsTheSame(int oldIndex, int newIndex) const {
    return _oldList[size_t(oldIndex)].uuid == _newList[size_t(newIndex)].uuid;
}

bool DifferDelegate::areContentsTheSame(int oldIndex, int newIndex) {
    return _oldList[size_t(oldIndex)].contentSame(_newList[size_t(newIndex)]);
}

namespace {

// Each uuid as a small number (every missing uuid the same one), so that the diff compares integers.
std::pair<std::vector<int>, std::vector<int>> keysOf(const DifferDelegate& delegate) {
    QHash<QString, int> ids;
    auto key = [&ids](const Demand& d) {
        if (!d.uuid) return -1;
        const auto it = ids.constFind(*d.uuid);
        if (it != ids.constEnd()) return *it;
        const int id = int(ids.size());
        ids.insert(*d.uuid, id);
        return id;
    };
    std::vector<int> a, b;
    a.reserve(delegate.oldList().size());
    b.reserve(delegate.newList().size());
    for (const Demand& d : delegate.oldList()) a.push_back(key(d));
    for (const Demand& d : delegate.newList()) b.push_back(key(d));
    return {std::move(a), std::move(b)};
}

// Myers' greedy forward search with the trace of every round kept for the way back. Fills `kept`, or gives
// false when more than maxEdits edits are needed.
bool myers(const std::vector<int>& a, const std::vector<int>& b, int maxEdits,
           std::vector<std::pair<int, int>>& kept) {
    const int n = int(a.size()), m = int(b.size());
    // Every path needs at least |n - m| edits; a list against an empty one is all insertions or removals.
    if (std::abs(n - m) > maxEdits) return false;
    if (n == 0 || m == 0) return true;
    const int max = n + m;
    const int limit = std::min(max, maxEdits);
    const int offset = limit + 1;
    std::vector<int> v(size_t(2 * limit + 3), 0);
    // trace[d] holds v[-d-1 .. d+1] as it stood when round d began.
    std::vector<std::vector<int>> trace;
    int found = -1;
    for (int d = 0; d <= limit && found < 0; ++d) {
        trace.emplace_back(v.begin() + (offset - d - 1), v.begin() + (offset + d + 2));
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)]))
                        ? v[size_t(offset + k + 1)]
                        : v[size_t(offset + k - 1)] + 1;
            int y = x - k;
            while (x < n && y < m && a[size_t(x)] == b[size_t(y)]) {
                ++x;
                ++y;
            }
            v[size_t(offset + k)] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    if (found < 0) return false;

    int x = n, y = m;
    for (int d = found; d > 0; --d) {
        const std::vector<int>& t = trace[size_t(d)];
        auto at = [&t, d](int k) { return t[size_t(k + d + 1)]; };
        const int k = x - y;
        const int prevK = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
        const int prevX = at(prevK);
        const int prevY = prevX - prevK;
        while (x > prevX && y > prevY) {
            kept.emplace_back(x - 1, y - 1);
            --x;
            --y;
        }
        x = prevX;
        y = prevY;
    }
    while (x > 0 && y > 0) {
        kept.emplace_back(x - 1, y - 1);
        --x;
        --y;
    }
    std::reverse(kept.begin(), kept.end());
    return true;
}

}  // namespace

DemandDiff diffDemands(DifferDelegate& delegate, int maxEdits) {
    DemandDiff out;
    const auto [a, b] = keysOf(delegate);
    if (!myers(a, b, maxEdits, out.kept)) {
        out.kept.clear();
        out.tooLarge = true;
        return out;
    }
    std::vector<bool> oldKept(a.size(), false), newKept(b.size(), false);
    for (const auto& [i, j] : out.kept) {
        oldKept[size_t(i)] = newKept[size_t(j)] = true;
        if (!delegate.areContentsTheSame(i, j)) out.changed.emplace_back(i, j);
    }
    // A demand that left the common run on one side and joined it on the other moved. Repeated uuids pair
    // up in order.
    QHash<int, std::vector<int>> cameAt;
    for (int j = 0; j < int(b.size()); ++j)
        if (!newKept[size_t(j)]) cameAt[b[size_t(j)]].push_back(j);
    QHash<int, size_t> used;
    std::vector<bool> newMoved(b.size(), false);
    for (int i = 0; i < int(a.size()); ++i) {
        if (oldKept[size_t(i)]) continue;
        const auto it = cameAt.constFind(a[size_t(i)]);
        size_t& next = used[a[size_t(i)]];
        if (it != cameAt.constEnd() && next < it->size()) {
            const int j = (*it)[next++];
            newMoved[size_t(j)] = true;
            out.moved.emplace_back(i, j);
            if (!delegate.areContentsTheSame(i, j)) out.changed.emplace_back(i, j);
        } else {
            out.removed.push_back(i);
        }
    }
    for (int j = 0; j < int(b.size()); ++j)
        if (!newKept[size_t(j)] && !newMoved[size_t(j)]) out.inserted.push_back(j);
    return out;
}

bool demandListsDiffer(const std::vector<Demand>& oldList, const std::vector<Demand>& newList) {
    if (oldList.size() != newList.size()) return true;
    DifferDelegate delegate(oldList, newList);
    return diffDemands(delegate).hasUpdates();
}

}  // namespace darnovi
