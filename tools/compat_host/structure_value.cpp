/*
 * Turns the serializer's writer events directly into a Json::Value tree. WriteStructureValue hands
 * a ValueBuilder to the serializer, checks with Finish that one complete root value came out, and
 * only then takes the tree. Scalars and opened containers both get their place from Slot, which
 * enforces the order of events through the stack of open containers, the waiting key and the done
 * flag.
 */
#include "tools/compat_host/structure_value.h"

#include <string>
#include <utility>
#include <vector>

#include "host/meta/json_writer.h"

namespace compat_host {
namespace {

// Builds the document of the writer's events: an open value per level, a key waiting inside
// an object.
class ValueBuilder final : public host::RefCounted<host::IJsonEventWriter> {
public:
    zul::result_t QueryInterface(std::uint32_t iid, void** out) override {
        if (out == nullptr) return zul::eInvalidArgument;
        if (iid != zul::iid::IObject && iid != kIid) return zul::eNoInterface;
        AddRef();
        *out = static_cast<host::IJsonEventWriter*>(this);
        return zul::sOk;
    }
    zul::result_t Finish() override { return m_open.empty() && m_done ? zul::sOk : zul::eUnexpected; }
    zul::result_t BeginObject() override { return Open(Json::objectValue); }
    zul::result_t EndObject() override { return Close(Json::objectValue); }
    zul::result_t BeginArray() override { return Open(Json::arrayValue); }
    zul::result_t EndArray() override { return Close(Json::arrayValue); }
    zul::result_t Key(const char* name) override {
        // A key is taken only directly inside an object and only when no earlier key still waits
        // for its value.
        if (m_open.empty() || !m_open.back()->isObject() || m_key || !name) return zul::eUnexpected;
        m_keyText = name;
        m_key = true;
        return zul::sOk;
    }
    zul::result_t Scalar(const Json::Value& value) override { return Place(Json::Value(value)) ? zul::sOk : zul::eUnexpected; }
    zul::result_t String(const char* text, std::size_t length) override {
        if (!text) text = "";
        // Passing both ends of the text keeps any zero bytes within its length.
        return Place(Json::Value(text, text + length)) ? zul::sOk : zul::eUnexpected;
    }
    zul::result_t Int(std::int64_t value) override {
        return Place(Json::Value(Json::Int64{value})) ? zul::sOk : zul::eUnexpected;
    }
    zul::result_t UInt(std::uint64_t value) override {
        return Place(Json::Value(Json::UInt64{value})) ? zul::sOk : zul::eUnexpected;
    }
    zul::result_t Bool(bool value) override { return Place(Json::Value(value)) ? zul::sOk : zul::eUnexpected; }
    zul::result_t Null() override { return Place(Json::Value()) ? zul::sOk : zul::eUnexpected; }

    // Moves the tree out, so it is to be called once, after Finish has succeeded.
    Json::Value Take() { return std::move(m_root); }

private:
    // Where the next value goes; null when none may come.
    Json::Value* Slot() {
        // With nothing open, only the first value has a place, the root; a second root is refused.
        if (m_open.empty()) return m_done ? nullptr : &m_root;
        Json::Value& parent = *m_open.back();
        if (parent.isObject()) {
            if (!m_key) return nullptr;
            // Asking for a slot uses up the key, so call this once per value. A repeated key
            // yields the existing member, whose value is then replaced.
            m_key = false;
            return &parent[m_keyText];
        }
        return &parent.append(Json::Value());
    }
    bool Place(Json::Value value) {
        Json::Value* slot = Slot();
        if (!slot) return false;
        *slot = std::move(value);
        if (m_open.empty()) m_done = true;
        return true;
    }
    zul::result_t Open(Json::ValueType type) {
        Json::Value* slot = Slot();
        if (!slot) return zul::eUnexpected;
        *slot = Json::Value(type);
        // The pointer stays good while the container is open, because new values go only into the
        // innermost container and its parents do not change meanwhile.
        m_open.push_back(slot);
        return zul::sOk;
    }
    zul::result_t Close(Json::ValueType type) {
        // The end must match the innermost container, and no key may be left without a value:
        // BeginObject, Key "a", EndObject fails here.
        if (m_open.empty() || m_open.back()->type() != type || m_key) return zul::eUnexpected;
        m_open.pop_back();
        if (m_open.empty()) m_done = true;
        return zul::sOk;
    }

    Json::Value m_root;
    std::vector<Json::Value*> m_open;  // the containers being filled, the innermost last
    std::string m_keyText;
    bool m_key = false;
    bool m_done = false;
};

}  // namespace

zul::result_t WriteStructureValue(host::StructSerializer& serializer, const zul::anydescrptr_t& object,
                                  Json::Value& out) {
    host::Ref<ValueBuilder> builder = host::MakeRef<ValueBuilder>();
    zul::result_t rc = serializer.Serialize(&object, builder.get(), 0, 0);
    if (zul::Succeeded(rc)) rc = builder->Finish();
    // On failure out keeps its former value, and the partial tree goes away with the builder.
    if (zul::Succeeded(rc)) out = builder->Take();
    return rc;
}

}  // namespace compat_host
