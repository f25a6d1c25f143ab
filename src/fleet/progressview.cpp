#include "progressview.h"

#include <algorithm>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ruvo::fleet {

ProgressView::ProgressView(bool table, std::FILE* out)
    : table_(table)
    , out_(out)
{
}

void ProgressView::line(const std::string& text)
{
    if (table_)
        return;
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
}

int ProgressView::terminalRows() const
{
    winsize size {};
    if (::ioctl(::fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_row > 4)
        return size.ws_row;
    return 24;
}

void ProgressView::draw(const std::string& headline, const std::vector<ProgressRow>& rows)
{
    if (!table_)
        return;
    // Running modules first, then the finished, then the waiting; as many as the screen holds.
    std::vector<const ProgressRow*> order;
    for (const auto& r : rows)
        if (r.running)
            order.push_back(&r);
    for (const auto& r : rows)
        if (!r.running && r.state != "waiting")
            order.push_back(&r);
    for (const auto& r : rows)
        if (!r.running && r.state == "waiting")
            order.push_back(&r);
    const std::size_t room = static_cast<std::size_t>(std::max(1, terminalRows() - 3));
    const std::size_t shown = std::min(order.size(), room);

    std::string text;
    if (drawnLines_ > 0)
        text += "\033[" + std::to_string(drawnLines_) + "F";
    text += "\033[J";
    text += headline + "\n";
    char row[256];
    std::snprintf(row, sizeof row, "%-17s  %-15s  %-10s  %-8s  %4s  %s\n", "MAC", "ADDRESS", "STATE", "IMAGE", "%",
        "PHASE");
    text += row;
    for (std::size_t i = 0; i < shown; ++i) {
        const ProgressRow& r = *order[i];
        const std::string percent = r.percent >= 0 ? std::to_string(r.percent) : "";
        std::snprintf(row, sizeof row, "%-17s  %-15s  %-10s  %-8s  %4s  %.60s\n", r.mac.c_str(), r.ip.c_str(),
            r.state.c_str(), r.image.c_str(), percent.c_str(), r.phase.c_str());
        text += row;
    }
    drawnLines_ = static_cast<int>(shown) + 2;
    std::fputs(text.c_str(), out_);
    std::fflush(out_);
}

void ProgressView::close()
{
    drawnLines_ = 0;
}

} // namespace ruvo::fleet
