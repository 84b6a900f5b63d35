// The value a creation step hands its factory.
#include <gtest/gtest.h>

#include "host/report_recorder.h"
#include "host_contract/host_service_interfaces.h"
#include "module/localized_text.h"
#include "module/result_or_object.h"

namespace {

using namespace pex_settings_compatibility;

TEST(ResultOrObjectTest, HoldsTheObjectsOneReferenceOrTheFailure) {
    // Taken before anything is created, so the comparison after the inner scope shows that the
    // object was destroyed and not leaked.
    const std::uint32_t before = zul::detail::GetModuleObjectCount();
    {
        auto value = ResultOrObject<ILocalizedTextResolver>::Object(SettingsTypeNameMap::Create({}));
        EXPECT_FALSE(value.HasError());
        zul::interface_ptr_t<ILocalizedTextResolver> object = value.TakeObject();
        ASSERT_TRUE(object);
        // AddRef answers the new count: 1 held by the smart pointer plus this one makes 2. The
        // Release below gives it back, leaving the last reference to the pointer's destructor.
        EXPECT_EQ(object->AddRef(), 2u);  // the value kept no reference of its own
        object->Release();
    }
    EXPECT_EQ(zul::detail::GetModuleObjectCount(), before);

    auto failed = ResultOrObject<ILocalizedTextResolver>::Error(zul::eOutOfMemory);
    EXPECT_TRUE(failed.HasError());
    EXPECT_EQ(failed.GetError(), zul::eOutOfMemory);
    EXPECT_FALSE(failed.TakeObject());
}

TEST(ResultOrObjectTest, AnErrorThatIsNoFailureIsReportedOnce) {
    host::ReportRecorder reports;
    auto value = ResultOrObject<ILocalizedTextResolver>::Error(zul::sOk);
    ResultOrObject<ILocalizedTextResolver>::Error(zul::sFalse);
    // A success code passed to Error still makes the value an error, so a caller that tests
    // HasError never goes on to use an object that isn't there.
    EXPECT_TRUE(value.HasError());
    EXPECT_EQ(reports.CountOf("ZUL_FAILED(rc)"), 1u);
}

}  // namespace
