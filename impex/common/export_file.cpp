#include "impex/common/export_file.h"

#include <locale>
#include <streambuf>
#include <vector>

namespace qvimpex
{

// Collects the bytes in blocks and hands each full block to the atomic file.
class ExportFile::Buffer : public std::streambuf
{
  public:
    Buffer() : block_(1 << 16) { setp(block_.data(), block_.data() + block_.size()); }

    qvos::AtomicFile file;

    bool Drain()
    {
        const std::ptrdiff_t n = pptr() - pbase();
        setp(block_.data(), block_.data() + block_.size());
        return n == 0 || file.Write(block_.data(), static_cast<std::size_t>(n));
    }

  protected:
    int_type overflow(int_type ch) override
    {
        if (!Drain())
            return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    int sync() override { return Drain() ? 0 : -1; }

  private:
    std::vector<char> block_;
};

ExportFile::ExportFile() : buffer_(std::make_unique<Buffer>()), stream_(buffer_.get())
{
    // Numbers written through the stream keep the file's form whatever the global locale.
    stream_.imbue(std::locale::classic());
}

ExportFile::~ExportFile() = default;

bool ExportFile::Open(const std::string& path)
{
    stream_.clear();
    return buffer_->file.Open(path);
}

bool ExportFile::Commit()
{
    stream_.flush();
    return stream_.good() && buffer_->Drain() && buffer_->file.Commit();
}

const std::string& ExportFile::Error() const
{
    return buffer_->file.Error();
}

} // namespace qvimpex
