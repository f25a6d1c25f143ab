/*
 * Writes progress in one of two modes fixed at construction: line() prints plain lines and draw()
 * repaints a block in place, each doing nothing in the other's mode.
 */
#include "progressview.h"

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

void ProgressView::draw(const LiveSnapshot& snapshot)
{
    if (!table_)
        return;
    winsize size {};
    const bool known = ::ioctl(::fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0;
    const int rows = known ? size.ws_row : 24;
    const int columns = known ? size.ws_col : 80;

    std::string text;
    // Moves up to the first line of the last drawing; the clearing that follows keeps a shorter
    // drawing from leaving old lines below it.
    if (drawnLines_ > 0)
        text += "\033[" + std::to_string(drawnLines_) + "F";
    text += "\033[J";
    const auto lines = liveViewLines(snapshot, rows, columns);
    for (const auto& l : lines)
        text += l + "\n";
    drawnLines_ = static_cast<int>(lines.size());
    std::fputs(text.c_str(), out_);
    std::fflush(out_);
}

void ProgressView::close()
{
    // Forgetting the height makes later output start below the last drawing.
    drawnLines_ = 0;
}

} // namespace ruvo::fleet
