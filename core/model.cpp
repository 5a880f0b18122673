#include "core/model.h"

#include <utility>

void Model::setPicture(LawnPicture lawn)
{
    picture = std::move(lawn);
    Area.PixelWidth = picture.width();
    Area.PixelHeight = picture.height();
}
