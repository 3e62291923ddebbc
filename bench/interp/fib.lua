-- Recursive procedures: fib(16) 3000 times.
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
local r
for _ = 1, 3000 do r = fib(16) end
print(r)
