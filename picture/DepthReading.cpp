#include "DepthReading.h"

#include "OutOfMemory.h"
#include "Parallel.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace voxarel {

DepthReading::DepthReading(PictureReaderPtr reader, std::string subject)
    : reader_(std::move(reader)),
      map_(DepthMap::allocate(int(reader_->size().width), int(reader_->size().height))),
      subject_(std::move(subject)), done_(std::size_t(map_.height())), bottom_(map_.height()),
      fromBottom_(reader_->depthsFromBottom()) {
    try {
        thread_ = std::thread([this] { read(); });
    } catch (const std::system_error&) {
        read(); // no thread to be had: the mask is read first, as without one
    }
}

DepthReading::~DepthReading() {
    if (thread_.joinable())
        thread_.join();
}

void DepthReading::read() {
    // The drawing has the pool; the reading takes the time the drawing leaves, such as while
    // the picture's rows are written.
    const WorkAlone alone;
    std::string problem;
    try {
        problem =
            reader_->readDepthsInto(map_, [this](int first, int count) { decoded(first, count); });
    } catch (const std::bad_alloc& failure) {
        problem = notEnoughMemory(failure);
        problem.insert(problem.size() - 1, " (" + subject_ + ")");
    } catch (const std::exception& failure) {
        // Nothing may leave the thread: the reading's failure is the job's.
        problem = failure.what();
    }
    reader_.reset(); // the file closes
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        if (problem.empty()) // a whole read: every row is there, told or not
            top_ = map_.height();
        problem_ = std::move(problem);
    }
    changed_.notify_all();
}

void DepthReading::decoded(int first, int count) {
    bool moved = false;
    {
        std::lock_guard lock(mutex_);
        const int end = std::min(first + count, map_.height());
        for (int y = std::max(first, 0); y < end; ++y)
            done_[std::size_t(y)] = true;
        const int top = top_, bottom = bottom_;
        while (top_ < map_.height() && done_[std::size_t(top_)])
            ++top_;
        while (bottom_ > 0 && done_[std::size_t(bottom_ - 1)])
            --bottom_;
        moved = top_ != top || bottom_ != bottom;
    }
    if (moved)
        changed_.notify_all();
}

bool DepthReading::decodedAlready(int first, int count) const {
    return count <= 0 || first + count <= top_ || first >= bottom_;
}

Status DepthReading::waitFor(int first, int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_ || decodedAlready(first, count); });
    if (decodedAlready(first, count) || problem_.empty())
        return {};
    return Status::failed(problem_);
}

bool DepthReading::arrived(int first, int count) {
    std::lock_guard lock(mutex_);
    return decodedAlready(first, count);
}

Status DepthReading::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_; });
    return problem_.empty() ? Status() : Status::failed(problem_);
}

} // namespace voxarel
