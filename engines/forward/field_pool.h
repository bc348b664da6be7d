// Travel-time fields of many sources built ahead on a pool of threads. Each builder opens its
// own grid on the caller's set-up record and builds its own fields; the model arrays are
// shared and, once every grid is open, only read. The caller takes the fields source by
// source in the order of its list, and hands each back when it is done with it, so what it
// does with them (rays, tables, messages) stays in that order on its own thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engines/forward/dp_grid.h"
#include "engines/forward/eikonal.h"
#include "outside/geometry/geometry.h"

class TCFieldPool
{
  public:
    // The fields of one source, as one thread would have built them: the first leg's Init
    // result, and for a two-leg wave (when the first leg started) the second leg's; a field
    // is built only after an Init of 0.
    struct Fields {
        int firstInit = 0;
        int secondInit = 0;
        TCEikonal* first = nullptr;  // the caller's until it releases the source
        TCEikonal* second = nullptr; // two-leg waves only
    };

    enum class StartResult {
        Started,
        GridError, // the grid cannot be opened (Failure says why)
        NoMemory,  // the grid could not allocate its arrays, or a thread would not start
    };

    // Fields held by one builder at a time: one the caller works with, one built ahead.
    static constexpr int kSlotsPerBuilder = 2;

    // Bytes one builder needs on a grid of `nodes` nodes (its grid and its fields), so that
    // a caller can keep to the memory it has.
    static std::uint64_t BytesPerBuilder(std::int64_t nodes, bool twoLegs);
    // Builders for a job: `wanted` when positive, else one per hardware thread (at least
    // one); never more than the sources, nor more than `availableBytes` holds (at least one).
    static int BuildersFor(int wanted, int sources, std::int64_t nodes, bool twoLegs,
                           std::uint64_t availableBytes);

    TCFieldPool();
    // Stops the builders and waits for them (a field being built is finished first).
    ~TCFieldPool();
    TCFieldPool(const TCFieldPool&) = delete;
    TCFieldPool& operator=(const TCFieldPool&) = delete;

    // Opens a grid on `ini` (it writes the record's velocity and elevation arrays as it opens)
    // and starts the builders on `sources`; each builder opens its own grid like that one and
    // makes its fields in its own thread (a failure there shows as OutOfMemory or
    // BuildFailure).
    // `stopRequested` is asked before every build: true ends the builders early.
    StartResult Start(TCIniGrid* ini, bool twoLegs, int builders, std::vector<BCFPoint> sources,
                      std::function<bool()> stopRequested = {});

    // The fields of sources[k], waiting until they are built; k must be taken in order and
    // each after the one before was released. Null once the builders were stopped before
    // building them (asked to, OutOfMemory or BuildFailure), and for a k outside the list.
    const Fields* Take(int k);
    // A builder ran out of memory and all ended.
    bool OutOfMemory();
    // The text of any other error a builder met (all ended then); empty when none did.
    std::string BuildFailure();
    // The caller is done with the fields of sources[k]; the builder may reuse them.
    void Release(int k);
    // Ends the builders (at most the fields being built are finished) and waits for them.
    void Stop();

    int Builders() const { return static_cast<int>(builders_.size()); }
    // Why Start did not start.
    std::string Failure;

  private:
    struct Slot {
        std::unique_ptr<TCEikonal> first, second;
        Fields fields;
        int source = -1; // -1: free
        bool built = false;
    };
    struct Builder {
        std::unique_ptr<TCDPGrid> grid;
        Slot places[kSlotsPerBuilder]; // not "slots", a word Qt's headers take
        std::thread thread;
    };

    void Run(Builder& b);
    bool Prepare(Builder& b, Slot& slot);
    Slot* SlotOf(int k);

    std::vector<std::unique_ptr<Builder>> builders_;
    std::vector<BCFPoint> sources_;
    std::function<bool()> stopRequested_;
    bool twoLegs_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    int next_ = 0; // the next source a builder takes
    bool stopping_ = false;
    bool outOfMemory_ = false;
    std::string buildFailure_;
};
