#include "tools/compat_host/member_check.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "host/meta/json_document.h"
#include "host/meta/json_writer.h"

namespace compat_host {
namespace {

std::string Member(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }

// Follows the serializer's events with the input beside them. Each open object or array of the
// structure is a frame with the input's value at its place (none when the input has no value
// there, or one of another kind that is not compared); a frame's difference is decided when it
// closes: for an object its own keys first, then the first child (by key) that differs.
class MemberComparer final : public host::RefCounted<host::IJsonEventWriter> {
public:
    MemberComparer(const host::DocumentValue& input, std::string where, std::string what)
        : m_input(input), m_where(std::move(where)), m_what(std::move(what)) {}

    zul::result_t QueryInterface(std::uint32_t iid, void** out) override {
        if (out == nullptr) return zul::eInvalidArgument;
        if (iid != zul::iid::IObject && iid != kIid) return zul::eNoInterface;
        AddRef();
        *out = static_cast<host::IJsonEventWriter*>(this);
        return zul::sOk;
    }
    zul::result_t Finish() override { return m_frames.empty() ? zul::sOk : zul::eUnexpected; }
    zul::result_t BeginObject() override { return Open(true); }
    zul::result_t EndObject() override { return Close(true); }
    zul::result_t BeginArray() override { return Open(false); }
    zul::result_t EndArray() override { return Close(false); }
    zul::result_t Key(const char* name) override {
        if (m_frames.empty() || !m_frames.back().object || !name) return zul::eUnexpected;
        Frame& frame = m_frames.back();
        frame.key = name;
        if (frame.input) frame.keys.push_back(frame.key);
        return zul::sOk;
    }
    zul::result_t Scalar(const Json::Value&) override { return Value(); }
    zul::result_t String(const char*, std::size_t) override { return Value(); }
    zul::result_t Int(std::int64_t) override { return Value(); }
    zul::result_t UInt(std::uint64_t) override { return Value(); }
    zul::result_t Bool(bool) override { return Value(); }
    zul::result_t Null() override { return Value(); }

    std::optional<std::string> TakeDifference() { return std::move(m_difference); }

private:
    struct Frame {
        bool object = false;
        const host::DocumentValue* input = nullptr;  // compared with, when set
        // Its place in the parent: the key, or the index when the parent is an array. The path
        // is made from the places only for a message.
        bool inArray = false;
        std::string keyInParent;
        std::size_t indexInParent = 0;
        std::string key;                // the key of the value being written (objects)
        std::size_t index = 0;          // the element being written (arrays)
        std::vector<std::string> keys;  // the structure's keys (objects compared)
        std::optional<std::string> notObject;   // the input's value here is no object
        std::optional<std::string> difference;  // the first child's that differs
        std::string differenceKey;              // the child key it was found under
    };

    // The input's value at the place of the next value, whose place frame takes.
    const host::DocumentValue* Place(Frame& frame) const {
        if (m_frames.empty()) return &m_input;
        const Frame& parent = m_frames.back();
        if (parent.object) {
            frame.keyInParent = parent.key;
            return parent.input ? parent.input->Find(parent.key) : nullptr;
        }
        frame.inArray = true;
        frame.indexInParent = parent.index;
        return parent.input && parent.index < parent.input->Size() ? &parent.input->Element(parent.index) : nullptr;
    }

    // The path of frame, whose ancestors are the open frames ("" at the top).
    std::string PathOf(const Frame& frame) const {
        std::string path;
        auto append = [&path](const Frame& f) {
            if (f.inArray)
                path += "[" + std::to_string(f.indexInParent) + "]";
            else
                path = Member(path, f.keyInParent);
        };
        for (std::size_t i = 1; i < m_frames.size(); ++i) append(m_frames[i]);
        if (!m_frames.empty()) append(frame);
        return path;
    }

    zul::result_t Value() {
        if (m_frames.empty()) return zul::sOk;
        if (m_frames.back().object && m_frames.back().key.empty()) return zul::eUnexpected;
        Done();
        return zul::sOk;
    }
    // The parent moves past the value just written.
    void Done() {
        if (m_frames.empty()) return;
        Frame& parent = m_frames.back();
        if (parent.object) {
            parent.key.clear();
        } else {
            ++parent.index;
        }
    }

    zul::result_t Open(bool object) {
        if (!m_frames.empty() && m_frames.back().object && m_frames.back().key.empty()) return zul::eUnexpected;
        Frame frame;
        frame.object = object;
        const host::DocumentValue* input = Place(frame);
        if (input) {
            if (object && !input->IsObject()) {
                frame.notObject = m_where + ": \"" + PathOf(frame) + "\" must be a JSON object (" + m_what + ")";
            } else if (object || input->IsArray()) {
                // Arrays are compared element by element only with an array.
                frame.input = input;
            }
        }
        m_frames.push_back(std::move(frame));
        return zul::sOk;
    }

    zul::result_t Close(bool object) {
        if (m_frames.empty() || m_frames.back().object != object) return zul::eUnexpected;
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        std::optional<std::string> difference = std::move(frame.notObject);
        if (!difference && object && frame.input) difference = KeyDifference(frame);
        if (!difference) difference = std::move(frame.difference);
        if (m_frames.empty()) {
            m_difference = std::move(difference);
            return zul::sOk;
        }
        Frame& parent = m_frames.back();
        if (difference) {
            // An object's children are compared in the order of their keys, an array's in order.
            const bool earlier = !parent.difference || (parent.object && parent.key < parent.differenceKey);
            if (earlier) {
                parent.difference = std::move(difference);
                parent.differenceKey = parent.key;
            }
        }
        Done();
        return zul::sOk;
    }

    // The object's own difference: the first input key it does not have (in the input's order),
    // then the first of its keys that the input lacks (in the order of the keys).
    std::optional<std::string> KeyDifference(Frame& frame) const {
        std::sort(frame.keys.begin(), frame.keys.end());
        for (std::size_t i = 0; i < frame.input->Size(); ++i) {
            const std::string_view key = frame.input->KeyAt(i);
            if (!std::binary_search(frame.keys.begin(), frame.keys.end(), key))
                return m_where + ": \"" + Member(PathOf(frame), std::string(key)) + "\" is not a field of " + m_what;
        }
        for (const std::string& key : frame.keys)
            if (!frame.input->Find(key))
                return m_where + ": \"" + Member(PathOf(frame), key) + "\" is missing (" + m_what +
                       " needs every field that get prints)";
        return std::nullopt;
    }

    const host::DocumentValue& m_input;
    std::string m_where;
    std::string m_what;
    std::vector<Frame> m_frames;
    std::optional<std::string> m_difference;
};

}  // namespace

std::optional<std::string> FirstMemberDifference(host::StructSerializer& serializer, const zul::anydescrptr_t& read,
                                                 const host::DocumentValue& input, const std::string& where,
                                                 const std::string& what, zul::result_t& rc) {
    host::Ref<MemberComparer> comparer = host::MakeRef<MemberComparer>(input, where, what);
    rc = serializer.Serialize(&read, comparer.get(), 0, 0);
    if (zul::Succeeded(rc)) rc = comparer->Finish();
    if (zul::Failed(rc)) return std::nullopt;
    return comparer->TakeDifference();
}

}  // namespace compat_host
