// The module's exported entry points (zulGetObjectFactory, zulCanUnloadModule) are added
// with the object factories; until then the module carries the library and exports nothing.
namespace compatibility_layer::module {}
