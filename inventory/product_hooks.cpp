// Hands the product catalogue's dialogs to the editors of other modules that wait for them.

#include "admin/define_context.h"
#include "inventory/item_editor.h"
#include "inventory/product_catalogue.h"
#include "purchasing/po_item_editor.h"

namespace inventory {

void registerProductCatalogue(const QString& dataDirectory) {
    setProductDataDirectory(dataDirectory);
    // The inventory picks without a vendor; the purchase order offers its own vendor for new products.
    setPickProduct([](QWidget* owner, QString& product) { return PickProduct(owner, product, {}); });
    purchasing::setProductPicker(&PickProduct);
    auto& hooks = admin::defineTablesHooks();
    hooks.AddProductRecord = &AddProductRecord;
    hooks.EditProduct = &EditProduct;
}

}  // namespace inventory
