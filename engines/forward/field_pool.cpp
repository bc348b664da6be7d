#include "engines/forward/field_pool.h"

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>
#include <utility>

namespace
{

// What a grid holds per node: edge mid points (four floats) and for converted waves a second
// velocity; what a field holds: its three time arrays, the front place of every node, one
// front record, one heap key and one heap position per node.
constexpr std::uint64_t kGridBytesPerNode = 5 * sizeof(float);
constexpr std::uint64_t kFieldBytesPerNode = 3 * sizeof(float) + sizeof(std::int32_t) +
                                             sizeof(TCWFRec) + sizeof(std::uint64_t) +
                                             sizeof(std::int32_t);

} // namespace

std::uint64_t TCFieldPool::BytesPerBuilder(std::int64_t nodes, bool twoLegs)
{
    const std::uint64_t n = nodes > 0 ? static_cast<std::uint64_t>(nodes) : 0;
    const std::uint64_t fields = static_cast<std::uint64_t>(kSlotsPerBuilder) * (twoLegs ? 2 : 1);
    return n * (kGridBytesPerNode + fields * kFieldBytesPerNode);
}

int TCFieldPool::BuildersFor(int wanted, int sources, std::int64_t nodes, bool twoLegs,
                             std::uint64_t availableBytes)
{
    int builders = wanted;
    if (builders <= 0)
        builders = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    builders = std::min(builders, std::max(1, sources));
    const std::uint64_t each = BytesPerBuilder(nodes, twoLegs);
    if (each > 0) {
        const std::uint64_t fit = availableBytes / each;
        builders =
            static_cast<int>(std::min<std::uint64_t>(builders, std::max<std::uint64_t>(fit, 1)));
    }
    return builders;
}

TCFieldPool::TCFieldPool() = default;

TCFieldPool::~TCFieldPool()
{
    Stop();
}

TCFieldPool::StartResult TCFieldPool::Start(TCIniGrid* ini, bool twoLegs, int builders,
                                            std::vector<BCFPoint> sources,
                                            std::function<bool()> stopRequested)
{
    Stop();
    Failure.clear();
    builders_.clear();
    sources_ = std::move(sources);
    stopRequested_ = std::move(stopRequested);
    twoLegs_ = twoLegs;
    next_ = 0;
    stopping_ = false;
    outOfMemory_ = false;
    buildFailure_.clear();
    try {
        // The first grid opens on the record here, writing its arrays; the builders' others
        // open like it in their own threads, and their fields are made there too, so that
        // setting up a pool costs the time of one builder's set-up.
        for (int b = 0; b < std::max(1, builders); ++b)
            builders_.push_back(std::make_unique<Builder>());
        Builder& first = *builders_.front();
        first.grid = std::make_unique<TCDPGrid>();
        if (!first.grid->Open(ini)) {
            Failure = first.grid->Failure;
            builders_.clear();
            return Failure == "out of memory" ? StartResult::NoMemory : StartResult::GridError;
        }
        for (auto& b : builders_)
            b->thread = std::thread(&TCFieldPool::Run, this, std::ref(*b));
    } catch (const std::bad_alloc&) {
        Stop();
        builders_.clear();
        Failure = "out of memory";
        return StartResult::NoMemory;
    } catch (const std::system_error& e) {
        // A thread the system would not start: the ones started end, the job cannot go on.
        Stop();
        builders_.clear();
        Failure = e.what();
        return StartResult::NoMemory;
    }
    return StartResult::Started;
}

// A builder's grid and the fields of one of its slots, made in the builder's thread.
bool TCFieldPool::Prepare(Builder& b, Slot& slot)
{
    if (!b.grid) {
        b.grid = std::make_unique<TCDPGrid>();
        if (!b.grid->OpenLike(*builders_.front()->grid))
            return false;
    }
    if (!slot.first) {
        slot.first = std::make_unique<TCEikonal>(b.grid.get(), true);
        if (twoLegs_)
            slot.second = std::make_unique<TCEikonal>(b.grid.get(), false);
        if (!slot.first->Ok || (twoLegs_ && !slot.second->Ok))
            return false;
    }
    return true;
}

void TCFieldPool::Run(Builder& b)
{
    const int count = static_cast<int>(sources_.size());
    for (;;) {
        Slot* slot = nullptr;
        int k = -1;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A source is taken in list order by whichever builder has a free slot first.
            changed_.wait(lock, [&] {
                if (stopping_ || next_ >= count)
                    return true;
                for (Slot& s : b.places)
                    if (s.source < 0)
                        return true;
                return false;
            });
            if (stopping_ || next_ >= count)
                return;
            for (Slot& s : b.places)
                if (s.source < 0) {
                    slot = &s;
                    break;
                }
            k = next_++;
            slot->source = k;
            slot->built = false;
        }
        // Built exactly as the caller's own thread builds one source's fields.
        Fields f;
        try {
            if (stopRequested_ && stopRequested_()) {
                std::lock_guard<std::mutex> lock(mutex_);
                stopping_ = true;
                changed_.notify_all();
                return;
            }
            if (!Prepare(b, *slot))
                throw std::bad_alloc();
            f.first = slot->first.get();
            f.firstInit = slot->first->Init(sources_[static_cast<std::size_t>(k)]);
            if (f.firstInit == 0) {
                slot->first->Build();
                if (twoLegs_) {
                    f.second = slot->second.get();
                    f.secondInit = slot->second->Init(slot->first.get());
                    if (f.secondInit == 0)
                        slot->second->Build();
                }
            }
        } catch (const std::bad_alloc&) {
            // A grid or a field could not have its arrays: the job cannot go on.
            std::lock_guard<std::mutex> lock(mutex_);
            outOfMemory_ = true;
            stopping_ = true;
            changed_.notify_all();
            return;
        } catch (const std::exception& e) {
            // Anything else would end the process from this thread: the caller gets the text.
            std::lock_guard<std::mutex> lock(mutex_);
            if (buildFailure_.empty())
                buildFailure_ = e.what();
            stopping_ = true;
            changed_.notify_all();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slot->fields = f;
            slot->built = true;
        }
        changed_.notify_all();
    }
}

TCFieldPool::Slot* TCFieldPool::SlotOf(int k)
{
    for (auto& b : builders_)
        for (Slot& s : b->places)
            if (s.source == k)
                return &s;
    return nullptr;
}

const TCFieldPool::Fields* TCFieldPool::Take(int k)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (k < 0 || k >= static_cast<int>(sources_.size()))
        return nullptr; // no builder would ever take it
    Slot* slot = nullptr;
    changed_.wait(lock, [&] {
        slot = SlotOf(k);
        return (slot != nullptr && slot->built) || stopping_;
    });
    return slot != nullptr && slot->built ? &slot->fields : nullptr;
}

void TCFieldPool::Release(int k)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (Slot* slot = SlotOf(k)) {
            slot->source = -1;
            slot->built = false;
        }
    }
    changed_.notify_all();
}

bool TCFieldPool::OutOfMemory()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return outOfMemory_;
}

std::string TCFieldPool::BuildFailure()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return buildFailure_;
}

void TCFieldPool::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto& b : builders_)
        if (b->thread.joinable())
            b->thread.join();
}
