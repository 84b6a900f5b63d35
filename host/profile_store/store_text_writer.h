#pragma once
// The store file's text written piece by piece into a stream: an object whose members are made
// one at a time, each written and freed before the next is made, so a large store is never held
// whole as JSON values nor as text. The text is the same, byte for byte, as JsonCpp's styled
// writer (two-space indentation, UTF-8 as it stands) makes of the whole object at once. A text
// that is not well-formed UTF-8 is refused with StoreError (the stream may then hold part of the
// store), as the store's reader would refuse it.
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace host::profile_store {

class StoreTextWriter {
public:
    // A member's value, made when it is written. Either it gives the value (value), or it
    // writes an object of its own members through the writer (members), or it writes the value
    // through the writer's value steps below (stream), never held as JSON values at all.
    struct Member {
        std::string key;
        std::function<Json::Value()> value;
        std::function<void(StoreTextWriter&, int depth)> members;
        bool emptyMembers = false;  // members writes nothing: the object is written "{}"
        std::function<void(StoreTextWriter&)> stream = nullptr;
    };

    explicit StoreTextWriter(std::ostream& out);
    ~StoreTextWriter();
    StoreTextWriter(const StoreTextWriter&) = delete;
    StoreTextWriter& operator=(const StoreTextWriter&) = delete;

    // An object at depth (0 the top) of these members, in the order the writer would sort their
    // keys in; the caller gives the members in that order.
    void WriteObject(const std::vector<Member>& members, int depth);
    // One member of an object that a Member's members function writes; first for its first.
    void WriteMember(const Member& member, int depth, bool first);

    // The steps of one value that a Member's stream writes, laid out as Value would lay out the
    // whole value. Open only a container that holds anything; an empty one is a Value.
    void Value(const Json::Value& value);
    // A number or a string as Value writes it, without making the value first.
    void Number(std::uint64_t value);
    void SignedNumber(std::int64_t value);
    void String(const char* text, std::size_t length);
    void OpenObject();
    void Key(const char* name, std::size_t length, bool first);
    void CloseObject();
    void OpenArray();
    void Element(bool first);
    void CloseArray();

private:
    class Emitter;

    std::ostream& m_out;
    std::unique_ptr<Json::StreamWriter> m_writer;  // for real numbers only
    std::unique_ptr<Emitter> m_emitter;
};

}  // namespace host::profile_store
