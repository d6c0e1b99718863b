/*
 * Each observer owns a self-pointer; its weak handles expire on destruction.
 */
#include "model/IParamObserver.h"

IParamObserver::IParamObserver() : m_alive(std::make_shared<IParamObserver* const>(this)) {}

IParamObserver::~IParamObserver() = default;
