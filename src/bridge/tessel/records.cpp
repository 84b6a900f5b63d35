/*
 * Gives the records their run-time behaviour: the operations of the bare record header, the
 * header's calls into a record's table, the owned pointers that create, copy and destroy records
 * through g_root, and the hand-written copy and clear rules. A call such as Assign runs from the
 * header through m_table to the function of the record's own type. Copying a tree works child by
 * child: a slot is filled with a new record and that record is assigned from the source child.
 * Creating or copying through an owned pointer needs g_root to be bound and otherwise returns
 * errNOT_INITIALIZED.
 */
#include "bridge/tessel/records.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace tessel {

// A function-local static handed out by reference, so whoever asks shares one flag.
bool& ReferencedRecordDestroyedFlag() {
    static bool raised = false;
    return raised;
}

bool& VectorWithoutRootFlag() {
    static bool raised = false;
    return raised;
}

namespace {

// Shared by assign, create and reset of cSerObj.
bool g_ownedWithoutRoot = false;

// A bare header has no fields, so its operations answer with constants: assignment and copying are
// refused whatever the other record is, and clearing does nothing.
std::uint32_t BaseGetSerId(const SO*) { return cANY_SERID; }
bool BaseIsBasedOn(const SO*, std::uint32_t serid) { return serid == cANY_SERID; }
tERROR BaseAssign(SO*, const SO*, bool, bool) { return errOBJECT_INCOMPATIBLE; }
tERROR BaseCopyTo(const SO*, SO*, bool) { return errOBJECT_INCOMPATIBLE; }
std::uint32_t BaseGetSize(const SO*) { return sizeof(SO); }
std::uint32_t BaseZero(const SO*) { return 0; }
void BaseNothing(SO*) {}
void* BaseNull(SO*) { return nullptr; }

// Copies one child tree into an owned slot: the source must be a tree; an empty slot gets a
// new tree first.
tERROR CopyChildTree(cSerObj& slot, const SO* source) {
    // A null source is an error here, so a caller that accepts empty slots has to test for them
    // first, as cTmChildProfiles::CopyMembers does.
    if (!source || !source->isBasedOn(cTmProfileTree::kSerId)) return errPARAMETER_INVALID;
    if (!slot) {
        const tERROR e = slot.create(cTmProfileTree::kSerId);
        if (Failed(e)) return e;
        // create can succeed and still leave the slot empty, because it stores whatever pointer
        // the root handed back.
        if (!slot) return errNOT_ENOUGH_MEMORY;
    }
    return slot.get()->Assign(*source, false, false);
}

}  // namespace

std::uint32_t ProfileOp14(const SO*) { return 0; }

// Asks the record itself and then its direct children; deeper levels count only as far as a
// child's own Op14 looks at them. self must be a cTmProfileTree, since the cast below is
// unchecked.
bool AnyInTree(const SO* self) {
    if (self->m_table->Op14 && self->m_table->Op14(self)) return true;
    const auto* tree = reinterpret_cast<const cTmProfileTree*>(self);
    for (const cSerObj& child : tree->m_childProfiles.m_children) {
        const SO* c = child.get();
        if (c && c->m_table->Op14 && c->m_table->Op14(c)) return true;
    }
    return false;
}

// The last three entries lie beyond the standard twelve. Null means that the type lacks the
// operation, so a caller tests first, as AnyInTree does with Op14.
const RecordTable kSerializableObjectTable{&BaseGetSerId, &BaseIsBasedOn, &BaseAssign,  &BaseCopyTo, &BaseGetSize,
                                           &BaseZero,     &BaseNothing,   &ApplyTypeHandlerOp,
                                           &BaseNothing,  &BaseNothing,   &BaseNull,    &BaseNull,
                                           nullptr,       nullptr,        nullptr};

// Resets a record to its type's defaults in place: the handler registered for its serid takes it
// apart and builds it again without a source record.
tERROR ApplyTypeHandlerOp(SO* self) {
    if (!g_root) return errNOT_INITIALIZED;
    const tSerDescriptor* descriptor = nullptr;
    const tERROR found = g_root->FindSerDescriptor(&descriptor, self->GetSerId());
    if (Failed(found)) return found;
    if (!descriptor || !descriptor->handler) return errNOT_FOUND;
    // The handler rebuilds the record in place; the count is out of its way meanwhile.
    const std::uint32_t refs = self->m_refs;
    // ~SerializableObject raises an assert at a count of 2 or more. A record with three holders
    // would trip it if Destruct ran that destructor with the count still in place.
    self->m_refs = 0;
    descriptor->handler->Destruct(self);
    const tERROR e = descriptor->handler->Construct(self, nullptr);
    // Restored even when Construct fails, because the holders still count on their references.
    self->m_refs = refs;
    return e;
}

}  // namespace tessel

// The record header.

zul::SerializableObject::SerializableObject() : m_table(&tessel::kSerializableObjectTable), m_refs(1) {}

// A count of 1 is the owner's own reference; from 2 on somebody else still holds the record. The
// members of the full type are gone by now, so the table falls back to the one for a bare header.
zul::SerializableObject::~SerializableObject() {
    if (m_refs >= 2) tessel::RaiseAssertOnce(tessel::ReferencedRecordDestroyedFlag());
    m_table = &tessel::kSerializableObjectTable;
}

// These members dispatch by m_table, not by the C++ type of the object. A record that shares its
// header with a larger one therefore reaches the larger record's operations; to act on the base
// part alone, call that type's static function.
std::uint32_t zul::SerializableObject::GetSerId() const { return m_table->GetSerId(this); }
bool zul::SerializableObject::isBasedOn(std::uint32_t serid) const { return m_table->isBasedOn(this, serid); }
tERROR zul::SerializableObject::Assign(const SerializableObject& src, bool strict, bool skipCopy) {
    return m_table->Assign(this, &src, strict, skipCopy);
}
tERROR zul::SerializableObject::CopyTo(SerializableObject& target, bool strict) const {
    return m_table->CopyTo(this, &target, strict);
}
std::uint32_t zul::SerializableObject::GetSize() const { return m_table->GetSize(this); }
void zul::SerializableObject::Clear() { m_table->Clear(this); }
tERROR zul::SerializableObject::ApplyTypeHandler() { return m_table->ApplyTypeHandler(this); }

// Owned pointers.

tERROR cSerObj::assign(const zul::SerializableObject& src) {
    if (&src == m_ptr) return tessel::errOK;
    // A record of another type is given back first, so CopySerObject sees either an empty target
    // or one with the source's serid.
    if (m_ptr && m_ptr->GetSerId() != src.GetSerId()) reset();
    if (!g_root) {
        tessel::RaiseAssertOnce(tessel::g_ownedWithoutRoot);
        return tessel::errNOT_INITIALIZED;
    }
    return g_root->CopySerObject(&m_ptr, &src);
}

// The old record goes first, so after a failure the slot is empty rather than unchanged.
tERROR cSerObj::create(std::uint32_t serid) {
    reset();
    if (!g_root) {
        tessel::RaiseAssertOnce(tessel::g_ownedWithoutRoot);
        return tessel::errNOT_INITIALIZED;
    }
    zul::SerializableObject* made = nullptr;
    const tERROR e = g_root->CreateSerObject(serid, &made);
    if (tessel::Failed(e)) return e;
    m_ptr = made;
    return tessel::errOK;
}

void cSerObj::reset() {
    if (!m_ptr) return;
    if (!g_root) {
        // The record came from the root object and can only go back to it.
        tessel::RaiseAssertOnce(tessel::g_ownedWithoutRoot);
        m_ptr = nullptr;
        return;
    }
    g_root->DestroySerObject(m_ptr);
    m_ptr = nullptr;
}

// The hand-written rules of the catalogue.

tERROR cTmChildProfiles::CopyMembers(cTmChildProfiles& self, const cTmChildProfiles& src) {
    // Existing slots are reused by index. With five children here and two in the source, slots 0
    // and 1 are overwritten and the truncate below drops the other three.
    tessel::FirstFailure failure;
    auto& mine = self.m_children;
    const auto& theirs = src.m_children;
    // A vector that cannot take the copy is reported, not passed over.
    const tERROR reserved = mine.reserve(theirs.size());
    if (tessel::Failed(reserved)) return reserved;
    for (std::uint32_t i = 0; i < theirs.size(); ++i) {
        if (i >= mine.size()) failure(mine.emplace_back());
        cSerObj* slot = mine.at(i);
        if (!slot) break;
        const zul::SerializableObject* source = theirs.data()[i].get();
        if (!source) {
            // An empty source slot empties this one too, which keeps the later children at their
            // positions.
            slot->reset();
        } else {
            failure(tessel::CopyChildTree(*slot, source));
        }
    }
    mine.truncate(theirs.size());
    return failure.result;
}

tERROR cTmProfileTree::CopyMembers(cTmProfileTree& self, const cTmProfileTree& src) {
    tessel::FirstFailure failure;
    // Called by type, not through Assign, so that the profile part alone is copied.
    failure(cTmProfile::CopyFields(self.m_profile, src.m_profile));
    // A failed copy of the entry vector is reported; the children are still copied.
    failure(self.m_entries.assign(src.m_entries));

    cTmChildProfiles::ClearRecord(self.m_childProfiles);
    auto& mine = self.m_childProfiles.m_children;
    const auto& theirs = src.m_childProfiles.m_children;
    const std::uint32_t ownSerId = self.GetSerId();
    // Read after the profile copy above, so the children get the flags as they stand then.
    const std::uint32_t ownFlags = self.m_profile.m_data.m_mask | self.m_profile.m_requestFlags;
    for (std::uint32_t i = 0; i < theirs.size(); ++i) {
        // No slot for the child: the copy stops here with the failure.
        const tERROR grown = mine.emplace_back();
        if (tessel::Failed(grown)) {
            failure(grown);
            break;
        }
        cSerObj& slot = mine.data()[mine.size() - 1];
        // Children take this record's own type. For cANY_SERID the slot stays empty and
        // CopyChildTree makes a plain cTmProfileTree.
        if (ownSerId != tessel::cANY_SERID) {
            const tERROR made = slot.create(ownSerId);
            if (tessel::Failed(made)) {
                // No child to fill: the empty slot goes and the copy stops with the failure.
                mine.truncate(mine.size() - 1);
                failure(made);
                break;
            }
        }
        if (cTmProfileTree* child = tessel::RecordCast<cTmProfileTree>(slot.get())) {
            // Set before the child is filled. Flags of 0x397 give a request value of 0x300 and a
            // mask of 0x397.
            child->m_profile.m_requestFlags = ownFlags & 0x300u;
            child->m_profile.m_data.m_mask = ownFlags;
        }
        // A child that fails to copy is noted, and the loop goes on with the next one.
        failure(tessel::CopyChildTree(slot, theirs.data()[i].get()));
    }
    return failure.result;
}

// Clearing.

void cProfileBase::ClearMembers(cProfileBase& self) {
    // Erasing the whole text keeps its storage for reuse.
    self.m_componentType.erase(0, tessel::cSTRING_WHOLE);
    self.m_name.erase(0, tessel::cSTRING_WHOLE);
    self.m_text.erase(0, tessel::cSTRING_WHOLE);
    self.m_value92 = 0;
}

void cTmRecord160600::ClearMembers(cTmRecord160600& self) {
    self.m_text16.erase(0, tessel::cSTRING_WHOLE);
    self.m_text32.erase(0, tessel::cSTRING_WHOLE);
    // The cleared state of this value is all bits set, not zero.
    self.m_value64 = 0xffffffffu;
    self.m_values.clear();
}

void cTmProfileData::ClearMembers(cTmProfileData& self) {
    self.m_enabled = 0;
    self.m_settings.reset();
    self.m_schedule.Clear();
    self.m_zulSchedule.m_schedule.Reset();
}

void cTmRecordNode::ClearMembers(cTmRecordNode& self) {
    // The shared header holds this type's table: the base part is cleared directly.
    cTmProfileData::ClearRecord(self.m_data);
    self.m_componentType.erase(0, tessel::cSTRING_WHOLE);
    self.m_name.erase(0, tessel::cSTRING_WHOLE);
    self.m_children.clear();
}

void cTmProfile::ClearMembers(cTmProfile& self) {
    cProfileBase::ClearRecord(self.m_base);
    self.m_data.Clear();
    self.m_extra.reset();
    // Not a plain zero fill: element 2 becomes 1 and element 3 keeps its value. The two m_base
    // members set here are ones that cProfileBase::ClearMembers leaves alone.
    self.m_values856[0] = 0;
    self.m_values856[1] = 0;
    self.m_values856[2] = 1;
    self.m_base.m_value80 = 0;
    self.m_base.m_flags = 0;
    self.m_values856[4] = 0;
    self.m_values856[5] = 0;
    self.m_values856[6] = 0;
}

void cTmProfileTree::ClearMembers(cTmProfileTree& self) {
    cTmProfile::ClearRecord(self.m_profile);
    cTmChildProfiles::ClearRecord(self.m_childProfiles);
    self.m_entries.clear();
}

// Constructors and the tree's own operations.

cTmProfile::cTmProfile(std::uint32_t flags) : cTmProfile() {
    m_requestFlags = flags & 0x300u;
    // The embedded data is built with 0x97 and then carries the profile's own flags.
    m_data.m_mask = 0x97;
    m_data.m_mask = flags;
}

// Null stands for a missing slot as well as for a record that does not cast to a tree, so callers
// have to test the result.
cTmProfileTree* cTmProfileTree::Child(std::uint32_t index) const {
    const cSerObj* slot = m_childProfiles.m_children.at(index);
    return slot ? tessel::RecordCast<cTmProfileTree>(slot->get()) : nullptr;
}

cTmProfileTree* cTmProfileTree::AddChild() {
    auto& children = m_childProfiles.m_children;
    if (tessel::Failed(children.emplace_back())) return nullptr;
    cSerObj& slot = children.data()[children.size() - 1];
    if (tessel::Failed(slot.create(cTmProfileTree::kSerId))) {
        // Takes the new slot away again, so a failed call leaves the child count as it was. On
        // success the slot owns the returned tree.
        children.truncate(children.size() - 1);
        return nullptr;
    }
    return tessel::RecordCast<cTmProfileTree>(slot.get());
}

// Bit 0 of options includes this node. All direct children are compared before any of them is
// searched deeper, so a near match wins over a deeper one in an earlier branch. A null or empty
// name matches the first node compared.
cTmProfileTree* cTmProfileTree::FindProfile(const char* name, std::uint32_t options) {
    if ((options & 1u) && tessel::ProfileNameMatches(m_profile.m_base.m_name, name)) return this;
    const std::uint32_t count = ChildCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        cTmProfileTree* child = Child(i);
        if (child && tessel::ProfileNameMatches(child->m_profile.m_base.m_name, name)) return child;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        cTmProfileTree* child = Child(i);
        if (!child) continue;
        // Options are 0 because the child itself was already compared in the first loop.
        if (cTmProfileTree* hit = child->FindProfile(name, 0)) return hit;
    }
    return nullptr;
}

namespace tessel {

// The array is built once, on the first call, and stays valid afterwards. It holds one entry more
// than the registry, for the bare header in front.
const RecordType* CatalogueRecordTypes(std::size_t& count) {
    constexpr std::size_t kDefined = std::size(registry::kCatalogueTypes);
    static const std::array<RecordType, kDefined + 1> kTypes = [] {
        std::array<RecordType, kDefined + 1> types{};
        types[0] = RecordType{cANY_SERID, sizeof(SO), &kSerializableObjectTable, [](void* m) { new (m) SO(); },
                              [](SO* r) { r->~SO(); }, nullptr};
        std::copy(std::begin(registry::kCatalogueTypes), std::end(registry::kCatalogueTypes), types.begin() + 1);
        return types;
    }();
    count = kTypes.size();
    return kTypes.data();
}

}  // namespace tessel
