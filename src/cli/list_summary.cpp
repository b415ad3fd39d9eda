#include "cli/list_summary.h"

#include "cli/cli_texts.h"
#include "download/http/http_texts.h"

#include <algorithm>

std::vector<std::string> listSummary(const std::vector<FinishedJob>& finished, std::size_t listed) {
    const auto succeeded = static_cast<std::size_t>(std::count_if(
        finished.begin(), finished.end(), [](const FinishedJob& job) { return job.succeeded; }));
    std::string headline =
        http::fillText(summaryText, {std::to_string(listed), std::to_string(succeeded),
                                     std::to_string(finished.size() - succeeded)});
    if (finished.size() < listed)
        headline += http::fillText(notStartedText, {std::to_string(listed - finished.size())});
    std::vector<std::string> lines{headline};
    for (const FinishedJob& job : finished)
        if (!job.succeeded)
            lines.push_back("  [" + std::to_string(job.number) + "] " + job.shown + "：" +
                            job.reason);
    return lines;
}
