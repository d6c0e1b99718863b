#include "shell/app/RemoteFrameReader.h"

#include <algorithm>

size_t RemoteFrameReader::Missing() const
{
    if (status_ != Status::Incomplete)
        return 0;
    if (headerHave_ < remote::kHeaderSize)
        return remote::kHeaderSize - headerHave_;
    return size_t(length_) - payload_.size();
}

RemoteFrameReader::Status RemoteFrameReader::Feed(const uint8_t*& data, size_t& size)
{
    while (status_ == Status::Incomplete && size > 0) {
        if (headerHave_ < remote::kHeaderSize) {
            const size_t take = std::min(size, remote::kHeaderSize - headerHave_);
            std::copy_n(data, take, header_.begin() + ptrdiff_t(headerHave_));
            headerHave_ += take;
            data += take;
            size -= take;
            if (headerHave_ < remote::kHeaderSize)
                break;
            command_ = remote::ReadU32(header_.data());
            length_ = remote::ReadU32(header_.data() + 4);
            // Checked before anything is allocated; the length is never added to anything.
            if (length_ > maxPayload_) {
                status_ = Status::TooLong;
                break;
            }
            payload_.clear();
            payload_.reserve(length_);
        } else {
            const size_t take = std::min(size, size_t(length_) - payload_.size());
            payload_.insert(payload_.end(), data, data + take);
            data += take;
            size -= take;
        }
        if (headerHave_ == remote::kHeaderSize && payload_.size() == length_)
            status_ = Status::Complete;
    }
    // A header announcing no payload completes even when no further byte is offered.
    if (status_ == Status::Incomplete && headerHave_ == remote::kHeaderSize && payload_.size() == length_)
        status_ = Status::Complete;
    return status_;
}

void RemoteFrameReader::Clear()
{
    status_ = Status::Incomplete;
    headerHave_ = 0;
    command_ = 0;
    length_ = 0;
    payload_.clear();
    // A set-up record's worth stays reserved; a peer cannot make us keep more than the limit.
}
