#include "model/IParamObserver.h"

IParamObserver::IParamObserver() : alive_(std::make_shared<IParamObserver* const>(this)) {}

IParamObserver::~IParamObserver() = default;
