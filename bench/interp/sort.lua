-- Insertion sort of 1500 pseudo-random values, twenty times over.
local a = {}
for _ = 1, 20 do
  local x = 7
  for i = 1, 1500 do
    x = (x * 75 + 74) % 401
    a[i] = x
  end
  for i = 2, 1500 do
    local v = a[i]
    local j = i - 1
    while j > 0 and a[j] > v do
      a[j + 1] = a[j]
      j = j - 1
    end
    a[j + 1] = v
  end
end
print(a[1]) print(a[750]) print(a[1500])
