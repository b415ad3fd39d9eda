#pragma once
// The lines that end a list of downloads.

#include <cstddef>
#include <string>
#include <vector>

struct FinishedJob {
    std::size_t number = 0; // its place in the list, from 1
    std::string shown;      // the link, or where the list holds it
    bool succeeded = false;
    std::string reason; // why it failed
};

// "共 3 个下载：成功 2 个，失败 1 个" (with "，未开始 N 个" when the list stopped before its
// end), then "  [2] LINK：REASON" for each failure in order.
[[nodiscard]] std::vector<std::string> listSummary(const std::vector<FinishedJob>& finished,
                                                   std::size_t listed);
