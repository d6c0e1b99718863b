#include "torvo/RemoteFrameReader.h"
#include "platform/LittleEndian.h"

#include <algorithm>

size_t RemoteFrameReader::Missing() const
{
    if (m_status != Status::Incomplete)
        return 0;
    if (m_headerHave < remote::kHeaderSize)
        return remote::kHeaderSize - m_headerHave;
    return size_t(m_length) - m_payload.size();
}

RemoteFrameReader::Status RemoteFrameReader::Feed(const uint8_t*& data, size_t& size)
{
    while (m_status == Status::Incomplete && size > 0) {
        if (m_headerHave < remote::kHeaderSize) {
            const size_t take = std::min(size, remote::kHeaderSize - m_headerHave);
            std::copy_n(data, take, m_header.begin() + ptrdiff_t(m_headerHave));
            m_headerHave += take;
            data += take;
            size -= take;
            if (m_headerHave < remote::kHeaderSize)
                break;
            m_command = le::ReadU32(m_header.data());
            m_length = le::ReadU32(m_header.data() + 4);
            // Checked before anything is allocated; the length is never added to anything.
            if (m_length > m_maxPayload) {
                m_status = Status::TooLong;
                break;
            }
            m_payload.clear();
            m_payload.reserve(m_length);
        } else {
            const size_t take = std::min(size, size_t(m_length) - m_payload.size());
            m_payload.insert(m_payload.end(), data, data + take);
            data += take;
            size -= take;
        }
        if (m_headerHave == remote::kHeaderSize && m_payload.size() == m_length)
            m_status = Status::Complete;
    }
    // A header announcing no payload completes even when no further byte is offered.
    if (m_status == Status::Incomplete && m_headerHave == remote::kHeaderSize && m_payload.size() == m_length)
        m_status = Status::Complete;
    return m_status;
}

void RemoteFrameReader::Clear()
{
    m_status = Status::Incomplete;
    m_headerHave = 0;
    m_command = 0;
    m_length = 0;
    m_payload.clear();
    // A set-up record's worth stays reserved; a peer cannot make us keep more than the limit.
}
