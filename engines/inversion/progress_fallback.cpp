// Default progress hooks while the platform layer has no shared blocks or transport yet: the
// block is read directly under its POSIX name, and nothing is posted.
#include "progress.h"

#include "yembo.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace yembo
{

namespace
{

bool ReadBlock(std::int32_t* stopFlag, std::uint32_t* window)
{
    const std::string object = "/qv-" + std::to_string(getuid()) + "-" + kProgressBlockName;
    const int fd = shm_open(object.c_str(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    struct stat st {
    };
    bool ok = fstat(fd, &st) == 0 && st.st_uid == getuid() && st.st_size >= 8;
    if (ok) {
        void* view = mmap(nullptr, 8, PROT_READ, MAP_SHARED, fd, 0);
        ok = view != MAP_FAILED;
        if (ok) {
            std::memcpy(stopFlag, view, 4);
            std::memcpy(window, static_cast<const char*>(view) + 4, 4);
            munmap(view, 8);
        }
    }
    close(fd);
    return ok;
}

} // namespace

ProgressHooks DefaultProgressHooks()
{
    return ProgressHooks{&ReadBlock, nullptr};
}

} // namespace yembo
